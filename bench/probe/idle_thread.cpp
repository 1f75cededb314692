// Loaded with LD_PRELOAD into a program that runs on one thread (the
// program with --run), this starts one more thread that only sleeps: the
// program is then multi-threaded as the window's process is, where the
// toolkit starts threads of its own (Qt's X event reader among them), and the
// C library, the kernel and every library with locks (the driver manager's
// and the driver's mutexes, malloc, stdio) take their multi-threaded paths.
// program_bench --threaded-run measures what that costs a row.

#include <pthread.h>
#include <unistd.h>

namespace {

void* Sleep(void*) {
  for (;;) pause();
  return nullptr;
}

__attribute__((constructor)) void AtLoad() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &Sleep, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
