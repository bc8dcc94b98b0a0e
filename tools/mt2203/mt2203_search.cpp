// Finds the parameter rows of the 6024 MT2203 members and writes the table
// header of the generator.
//
//   mt2203_search search ROWS_FILE [THREADS [REJECTED]]
//                                  find the rows ROWS_FILE lacks, and new rows
//                                  for those of its rows that REJECTED lists
//   mt2203_search check ROWS_FILE [THREADS]
//                                  print the rows of ROWS_FILE that fail the
//                                  output tests (a REJECTED file), with the
//                                  reasons on standard error
//   mt2203_search merge FOUND ROWS_FILE        add the rows of FOUND to ROWS_FILE, sorted
//   mt2203_search header ROWS_FILE HEADER      write the table header
//
// The committed rows are tools/mt2203/mt2203_rows.txt and the header
// stats/rng/mt2203_table.h; a search appends to a file of its own, merged in
// when a chunk is to be committed, and the rows test certifies the result.
//
// Build: g++ -O2 -std=c++20 -msse4.2 -pthread tools/mt2203/mt2203_search.cpp
//        -o mt2203_search (the test build compiles it as well).
//
// Each member shares the recurrence (69 words, middle distance 34, 27 upper
// bits) and has its own matrixA, maskB and maskC. Rows 0 to 3 and 6023 are
// fixed in advance. Every other row r is found on its own, so its result
// depends on r alone and rows can be found in any order, on any number of
// threads, over several runs:
//
// 1. Its low 16 bits are the (r - 4)-th of the numbers 37 .. 7499 that the
//    fixed rows do not use; bit 31 is set.
// 2. Bits 16 to 30 count up from 0 until the member's period is 2^2203 - 1:
//    the top output bit has linear complexity 2203 (Berlekamp-Massey) and the
//    register polynomial P is primitive (constant term 1, an odd number of
//    terms and x^(2^2203) = x mod P, which suffices because 2203 and
//    2^2203 - 1 are prime). Candidates with a factor of degree 40 or less are
//    dropped first, which rejects most of them cheaply.
// 3. maskB (low 7 bits zero) and maskC (low 15 bits zero) come from a beam
//    search over their bits from the top, step v deciding the bits that first
//    reach the top v output bits and scoring by the defect of k(1) .. k(v);
//    then single-bit changes are taken while they lower the total defect
//    sum over v = 1 .. 32 of (floor(2203 / v) - k(v)).
// 4. The row is kept when its total defect is at most 713 (the largest of the
//    fixed rows), its period passes the full primitivity test (no shortcut)
//    and its output passes the output tests of mt2203_output.h (no linear tie
//    among the bits of a 3-bit window over 70 outputs, and the chi-squares of
//    the zero counts of those windows in blocks of 256 outputs); otherwise the
//    count of step 2 goes on.
//
// A kept row is appended to the search's file at once, one line "row matrixA
// maskB maskC defect", so an interrupted run loses only the rows in progress.
// A row found again replaces a rejected one: its line comes later in the
// file, and the last line of a row is the one that counts. The search for it
// goes on from the count after the rejected row's, since every earlier count
// failed when that row was found; the result is the row a search from count 0
// with the present tests gives.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "mt2203_math.h"
#include "mt2203_output.h"

namespace {

using namespace mt2203_math;

constexpr int kMembers = 6024;
constexpr int kDefectTarget = 713;
constexpr int kSmallFactorLimit = 40;

struct Row {
  uint32_t matrix_a, mask_b, mask_c;
  int defect;
};

struct FixedRow {
  int row;
  Row value;
};
constexpr FixedRow kFixedRows[] = {
    {0, {0xaf81055fu, 0xdd7eef80u, 0xefd78000u, 699}},
    {1, {0x832604e1u, 0x66ad7f80u, 0xebd58000u, 700}},
    {2, {0x92f70739u, 0x656d7780u, 0xefc50000u, 700}},
    {3, {0x8b75046eu, 0x76957780u, 0xefc48000u, 701}},
    {6023, {0xe8761d4bu, 0x72967680u, 0xefeb0000u, 713}},
};

bool is_fixed(int row) {
  for (const FixedRow& f : kFixedRows)
    if (f.row == row) return true;
  return false;
}

// The low 16 bits of matrixA for a row that is not fixed.
uint32_t low_bits_for(int row) {
  int index = 0;
  for (uint32_t id = 37; id <= 7499; ++id) {
    bool used = false;
    for (const FixedRow& f : kFixedRows) used = used || (f.value.matrix_a & 0xffffu) == id;
    if (used) continue;
    if (index == row - 4) return id;
    ++index;
  }
  return 0;
}

struct Masks {
  uint32_t b, c;
  int score;
};

// The mask bits that first reach the top v output bits: output bit 32 - v is
// y2[32 - v] ^ (maskC[32 - v] & y2[17 - v]) with y2[j] = y1[j] ^ (maskB[j] &
// y1[j - 7]), so maskC and maskB at 32 - v, and maskB at 17 - v while that is
// 7 or more. The final shift by 18 leaves the top 18 bits alone.
std::vector<uint32_t> new_mask_bits(int v) {
  std::vector<uint32_t> bits;  // bit 32 + j for maskC bit j, j for maskB bit j
  const int j = 32 - v;
  if (j >= 15) bits.push_back(32u + static_cast<uint32_t>(j));
  if (j >= 17) bits.push_back(static_cast<uint32_t>(j));
  if (j - 15 >= 7) bits.push_back(static_cast<uint32_t>(j - 15));
  return bits;
}

int total_defect_of(const Functionals& f, uint32_t b, uint32_t c) { return total_defect(f, b, c); }

Masks search_masks(const Functionals& f, size_t width) {
  std::vector<Masks> beam{{0, 0, 0}};
  for (int v = 1; v <= 17; ++v) {
    const std::vector<uint32_t> bits = new_mask_bits(v);
    std::vector<Masks> next;
    for (const Masks& parent : beam) {
      for (uint32_t combo = 0; combo < (1u << bits.size()); ++combo) {
        Masks m = parent;
        for (size_t i = 0; i < bits.size(); ++i) {
          if (((combo >> i) & 1u) == 0) continue;
          if (bits[i] >= 32) m.c |= 1u << (bits[i] - 32);
          else m.b |= 1u << bits[i];
        }
        m.score += kDegree / v - equidistribution(f, tempering_rows(m.b, m.c, true), v);
        next.push_back(m);
      }
    }
    std::sort(next.begin(), next.end(), [](const Masks& x, const Masks& y) {
      if (x.score != y.score) return x.score < y.score;
      if (x.b != y.b) return x.b < y.b;
      return x.c < y.c;
    });
    if (next.size() > width) next.resize(width);
    beam = std::move(next);
  }
  Masks best{0, 0, 1 << 30};
  for (const Masks& m : beam) {
    const int d = total_defect_of(f, m.b, m.c);
    if (d < best.score) best = {m.b, m.c, d};
  }
  // Single-bit changes while they help.
  for (bool improved = true; improved;) {
    improved = false;
    for (int bit = 7; bit < 32 + 32; ++bit) {
      if (bit >= 32 && bit < 32 + 15) continue;
      Masks t = best;
      if (bit < 32) t.b ^= 1u << bit;
      else t.c ^= 1u << (bit - 32);
      const int d = total_defect_of(f, t.b, t.c);
      if (d < best.score) {
        best = {t.b, t.c, d};
        improved = true;
      }
    }
  }
  return best;
}

// Bits 16 to 30 of matrixA: the count of step 2.
uint32_t count_of(uint32_t matrix_a) { return (matrix_a >> 16) & 0x7fffu; }

bool find_row(int row, uint32_t first_count, Row* out) {
  const uint32_t low = low_bits_for(row);
  for (uint32_t count = first_count; count < 0x8000u; ++count) {
    const uint32_t a = 0x80000000u | (count << 16) | low;
    Poly p;
    if (!member_polynomial(a, &p) || !is_primitive(p, kSmallFactorLimit)) continue;
    Functionals f(a, functional_words_needed());
    Masks m = search_masks(f, 32);
    if (m.score > kDefectTarget) m = search_masks(f, 128);
    if (m.score > kDefectTarget) continue;
    if (!is_primitive(p)) continue;  // not reached: the shortcut only rejects
    if (!mt2203_output::judge(f, a, m.b, m.c, true).passed()) continue;
    *out = {a, m.b, m.c, m.score};
    return true;
  }
  return false;
}

// Cuts a last line that an interrupted run left without its newline.
bool drop_partial_line(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return errno == ENOENT;
  long keep = 0, position = 0;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    ++position;
    if (c == '\n') keep = position;
  }
  std::fclose(file);
  return keep == position || truncate(path, keep) == 0;
}

// Rows already found, from a rows file (missing file: none).
bool read_rows(const char* path, std::map<int, Row>* rows) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return errno == ENOENT;
  char line[256];
  int number = 0;
  bool ok = true;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++number;
    if (line[0] == '#' || line[0] == '\n') continue;
    int row = 0, defect = 0;
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(line, "%d %x %x %x %d", &row, &a, &b, &c, &defect) != 5 || row < 0 ||
        row >= kMembers) {
      std::fprintf(stderr, "%s:%d: not a row\n", path, number);
      ok = false;
      continue;
    }
    (*rows)[row] = {a, b, c, defect};
  }
  std::fclose(file);
  return ok;
}

bool same_row(const Row& x, const Row& y) {
  return x.matrix_a == y.matrix_a && x.mask_b == y.mask_b && x.mask_c == y.mask_c && x.defect == y.defect;
}

int search(const char* path, int threads, const char* rejected_path) {
  std::map<int, Row> rows, rejected;
  if (!drop_partial_line(path) || !read_rows(path, &rows)) return 1;
  if (rejected_path != nullptr && !read_rows(rejected_path, &rejected)) return 1;
  // Rows to find, each with the count its search starts from.
  std::vector<std::pair<int, uint32_t>> todo;
  for (int r = 0; r < kMembers; ++r) {
    if (is_fixed(r)) continue;
    auto present = rows.find(r);
    if (present == rows.end()) {
      todo.push_back({r, 0});
      continue;
    }
    auto bad = rejected.find(r);
    if (bad != rejected.end() && same_row(bad->second, present->second))
      todo.push_back({r, count_of(present->second.matrix_a) + 1});
  }
  std::fprintf(stderr, "%zu rows present, %zu to find\n", rows.size(), todo.size());
  FILE* out = std::fopen(path, "a");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  std::mutex lock;
  auto worker = [&] {
    for (size_t i = next++; i < todo.size(); i = next++) {
      const auto [r, first_count] = todo[i];
      Row found{};
      if (!find_row(r, first_count, &found)) {
        std::fprintf(stderr, "row %d: no member found\n", r);
        ++failures;
        continue;
      }
      std::lock_guard<std::mutex> guard(lock);
      std::fprintf(out, "%d 0x%08x 0x%08x 0x%08x %d\n", r, found.matrix_a, found.mask_b, found.mask_c,
                   found.defect);
      std::fflush(out);
      fsync(fileno(out));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  std::fclose(out);
  return failures.load() == 0 ? 0 : 1;
}

// The rows of ROWS_FILE (and the fixed rows) that fail the output tests, in
// the rows format on standard output.
int check(const char* path, int threads) {
  std::map<int, Row> rows;
  if (!read_rows(path, &rows)) return 1;
  for (const FixedRow& f : kFixedRows) rows[f.row] = f.value;
  std::vector<std::pair<int, Row>> all(rows.begin(), rows.end());
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  std::mutex lock;
  auto worker = [&] {
    for (size_t i = next++; i < all.size(); i = next++) {
      const auto& [r, row] = all[i];
      const Functionals f(row.matrix_a, mt2203_output::kDependencySpan);
      const mt2203_output::Verdict v = mt2203_output::judge(f, row.matrix_a, row.mask_b, row.mask_c, true);
      if (v.passed()) continue;
      std::lock_guard<std::mutex> guard(lock);
      ++failed;
      std::printf("%d 0x%08x 0x%08x 0x%08x %d\n", r, row.matrix_a, row.mask_b, row.mask_c, row.defect);
      std::fflush(stdout);
      std::fprintf(stderr, "row %d: dependent window %d, pair chi-square %.1f, worst window %d chi-square %.1f\n",
                   r, v.dependent_window, v.pair_statistic, v.worst_window, v.worst_statistic);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  std::fprintf(stderr, "%zu rows checked, %d fail\n", all.size(), failed.load());
  return 0;
}

int merge(const char* found_path, const char* rows_path) {
  std::map<int, Row> found, rows;
  if (!read_rows(found_path, &found) || !read_rows(rows_path, &rows)) return 1;
  for (const auto& [r, row] : found) {
    // A row found again after a rejected one has a later count; any other
    // difference means the files come from different searches.
    auto it = rows.find(r);
    if (it != rows.end() && !same_row(it->second, row) &&
        count_of(row.matrix_a) <= count_of(it->second.matrix_a)) {
      std::fprintf(stderr, "row %d differs between %s and %s\n", r, found_path, rows_path);
      return 1;
    }
    rows[r] = row;
  }
  FILE* out = std::fopen(rows_path, "w");
  if (out == nullptr) {
    std::perror(rows_path);
    return 1;
  }
  std::fprintf(out,
               "# MT2203 parameter rows found by tools/mt2203/mt2203_search: row matrixA maskB maskC defect.\n"
               "# Rows 0-3 and 6023 are fixed in the tool. Not edited by hand: merged from a search with\n"
               "#   mt2203_search merge FOUND tools/mt2203/mt2203_rows.txt\n");
  for (const auto& [r, row] : rows)
    std::fprintf(out, "%d 0x%08x 0x%08x 0x%08x %d\n", r, row.matrix_a, row.mask_b, row.mask_c, row.defect);
  std::fprintf(stderr, "%zu rows in %s\n", rows.size(), rows_path);
  return std::fclose(out) == 0 ? 0 : 1;
}

int header(const char* rows_path, const char* header_path) {
  std::map<int, Row> rows;
  if (!read_rows(rows_path, &rows)) return 1;
  for (const FixedRow& f : kFixedRows) rows[f.row] = f.value;
  // Every member must have its row: the generator creates any of them.
  if (rows.size() != kMembers) {
    std::fprintf(stderr, "%s: %zu of the %d rows; no header written\n", rows_path, rows.size(), kMembers);
    return 1;
  }
  FILE* out = std::fopen(header_path, "w");
  if (out == nullptr) {
    std::perror(header_path);
    return 1;
  }
  std::fprintf(out,
               "// Generated by tools/mt2203/mt2203_search from tools/mt2203/mt2203_rows.txt; do not edit by hand.\n"
               "// Parameter rows of the MT2203 members: matrixA, maskB, maskC.\n"
               "#pragma once\n\n#include <cstdint>\n\nnamespace qor_rng {\n\n"
               "struct JoxMT2203Params {\n  uint32_t matrixA;\n  uint32_t maskB;\n  uint32_t maskC;\n};\n\n"
               "inline constexpr JoxMT2203Params JoxMT2203ParamTable[%d] = {\n",
               kMembers);
  for (const auto& [r, v] : rows) std::fprintf(out, "    {0x%08xu, 0x%08xu, 0x%08xu},\n", v.matrix_a, v.mask_b, v.mask_c);
  std::fprintf(out, "};\n\n}  // namespace qor_rng\n");
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "search") == 0) {
    const int threads = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
    return search(argv[2], threads, argc == 5 ? argv[4] : nullptr);
  }
  if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "check") == 0)
    return check(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
  if (argc == 4 && std::strcmp(argv[1], "merge") == 0) return merge(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "header") == 0) return header(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: %s search ROWS_FILE [THREADS [REJECTED]] | check ROWS_FILE [THREADS] | merge FOUND ROWS_FILE |"
               " header ROWS_FILE HEADER\n",
               argv[0]);
  return 2;
}
