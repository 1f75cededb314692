/*
 * Finds the library's own file with dladdr, compares it with the Driver= of the odbcinst.ini
 * sections, and opens the path given by RealDriver= in the first that matches. The entry points
 * are then looked up by name into one static table. A separate pointer to that table is set only
 * once every lookup has succeeded, so callers see a full table or null.
 */
#include "real_driver.h"

#include <dlfcn.h>
#include <odbcinst.h>
#include <stdlib.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace kri_test_driver {
namespace {

RealDriver real;
const RealDriver* loaded = nullptr;

// Its address lies inside this library, which is what lets dladdr report the library's path.
void Here() {}

// Resolves symlinks and relative parts so that two spellings of one file compare equal; a path
// that cannot be resolved comes back unchanged.
std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  free(resolved);
  return result;
}

std::string Profile(const char* section, const char* key) {
  std::vector<char> buffer(4096);
  const int length = SQLGetPrivateProfileString(section, key, "", buffer.data(), static_cast<int>(buffer.size()),
                                                "odbcinst.ini");
  return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

// RealDriver= of the odbcinst.ini section whose Driver= is this library.
std::string RealDriverPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Here), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string self = Canonical(info.dli_fname);
  std::vector<char> sections(65536);
  const int length = SQLGetPrivateProfileString(nullptr, nullptr, "", sections.data(),
                                                static_cast<int>(sections.size()), "odbcinst.ini");
  // Names sit end to end, each with its terminator: for "A\0BC\0\0", at goes 0, 2, 5 and stops on
  // the empty name.
  for (int at = 0; at < length && sections[at] != '\0';) {
    const std::string section(&sections[at]);
    at += static_cast<int>(section.size()) + 1;
    const std::string driver = Profile(section.c_str(), "Driver");
    if (!driver.empty() && Canonical(driver) == self) return Profile(section.c_str(), "RealDriver");
  }
  return {};
}

void Load() {
  const std::string path = RealDriverPath();
  if (path.empty()) {
    std::fprintf(stderr, "kri_test_driver: no odbcinst.ini entry for this library names a RealDriver=\n");
    return;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "kri_test_driver: cannot load the real driver: %s\n", dlerror());
    return;
  }
  // A missing function does not end the lookups, so one run reports all that are missing.
  bool complete = true;
#define KRI_REAL_LOOKUP(name)                                                       \
  real.name = reinterpret_cast<decltype(real.name)>(dlsym(library, #name));         \
  if (real.name == nullptr) {                                                       \
    std::fprintf(stderr, "kri_test_driver: %s lacks %s\n", path.c_str(), #name);    \
    complete = false;                                                               \
  }
  KRI_REAL_FUNCTIONS(KRI_REAL_LOOKUP)
#undef KRI_REAL_LOOKUP
  if (complete) loaded = &real;
}

}  // namespace

const RealDriver* LoadRealDriver() {
  static std::once_flag once;
  // Load returns normally even when it fails, so a failure is final: later calls return null
  // without trying again.
  std::call_once(once, Load);
  return loaded;
}

const RealDriver& Real() { return real; }

}  // namespace kri_test_driver
