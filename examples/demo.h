// A demonstration section: shows one part of the library through entries
// resolved by name from the loaded library.
#pragma once

#include <dlfcn.h>

#include <cstdio>

struct DemoSection {
  const char* title;
  int order;  // sections run in ascending order
  void (*run)(void* library);
};

// Registers a section at start-up; returns a dummy value for static init.
int demo_register(const DemoSection& section);

// Resolves an entry by name, printing a note when the library lacks it.
template <typename Function>
Function demo_entry(void* library, const char* name) {
  void* address = dlsym(library, name);
  if (address == nullptr) std::printf("  (%s is not in this build)\n", name);
  return reinterpret_cast<Function>(address);
}
