// Test-only localized message library. Built as <locale>/libqor_msg.so for
// the locale number 1031, so that it is used only by processes whose locale
// asks for it (LC_ALL=de_DE...); every other process keeps the built-in
// texts. The rows and what each is for are listed in siblings/msg/README.
#include "platform/platform.h"
#include "qor_export.h"

namespace {

constexpr uint32_t kLocalized = 0x80000000u;
constexpr uint32_t kEnglish = 1033;
constexpr uint32_t kGerman = 1031;

// 1100 characters, no conversions.
#define QOR_TEN "Lokalisier"
#define QOR_HUNDRED QOR_TEN QOR_TEN QOR_TEN QOR_TEN QOR_TEN QOR_TEN QOR_TEN QOR_TEN QOR_TEN QOR_TEN
#define QOR_LONG_TEXT                                                                       \
  QOR_HUNDRED QOR_HUNDRED QOR_HUNDRED QOR_HUNDRED QOR_HUNDRED QOR_HUNDRED QOR_HUNDRED      \
      QOR_HUNDRED QOR_HUNDRED QOR_HUNDRED QOR_HUNDRED

}  // namespace

extern "C" QOR_EXPORT const QorMessageTableRow qor_msg_table[] = {
    {kLocalized | 1, kEnglish, "LOKAL: Kann %s nicht laden.\r\n"},
    {kLocalized | 2, kEnglish, "LOKAL: Kann weder %s noch %s laden."},
    {kLocalized | 5, kEnglish, "LOKAL: Bibliothek %s (Typ %d) zu 100%% falsch fuer Typ %d."},
    {kLocalized | 742, kEnglish, "LOKAL: a(%d)=%g und %s"},
    {kLocalized | 743, kGerman, "LOKAL: r(%d)=%g"},
    {kLocalized | 760, kEnglish, QOR_LONG_TEXT},
    {0, 0, nullptr},
};
