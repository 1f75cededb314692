#ifndef KRI_BENCH_PROCESS_MEMORY_H_
#define KRI_BENCH_PROCESS_MEMORY_H_

// The process's resident memory as Linux reports it, read with plain system
// calls: no heap is used, so the figures do not move by being read, and the
// probe can read them inside the program it is loaded into.

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// A "VmRSS:" (resident now) or "VmHWM:" (its peak) figure of the status of
// process (a /proc folder: this process's, or another's of the same user),
// in KiB; -1 where it cannot be read.
inline long StatusKiB(const char* field, const char* process = "/proc/self") {
  char buffer[4096];
  std::snprintf(buffer, sizeof buffer, "%s/status", process);
  const int fd = open(buffer, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return -1;
  buffer[n] = '\0';
  const char* at = std::strstr(buffer, field);
  return at != nullptr ? std::strtol(at + std::strlen(field), nullptr, 10) : -1;
}

// Starts the peak ("VmHWM:") of process again from its present resident size.
inline bool ResetPeakResident(const char* process = "/proc/self") {
  char path[256];
  std::snprintf(path, sizeof path, "%s/clear_refs", process);
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = write(fd, "5", 1) == 1;
  close(fd);
  return done;
}

}  // namespace bench

#endif  // __linux__

#endif  // KRI_BENCH_PROCESS_MEMORY_H_
