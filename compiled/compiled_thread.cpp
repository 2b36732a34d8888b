/*
 * Runs a function on a new thread with a guaranteed minimum stack and hands its int result back
 * through join, carrying that int inside the pthread return pointer.
 */
#include "compiled/compiled_thread.h"

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

struct ThreadStart {
  CompiledThreadFn fn;
  void* context;
};

static void* compiled_thread_entry(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  // The new thread owns this heap block, so it copies the fields out and frees it before fn runs,
  // however long fn takes.
  delete static_cast<ThreadStart*>(raw);
  return reinterpret_cast<void*>(static_cast<intptr_t>(start.fn(start.context)));
}

int compiled_thread_start(CompiledThread* thread, CompiledThreadFn fn, void* context, size_t stack_bytes,
                          const char** error) {
  thread->handle = 0;
  thread->started = 0;
  if (stack_bytes < kCompiledThreadMinStackBytes) stack_bytes = kCompiledThreadMinStackBytes;
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stack_bytes);
  ThreadStart* start = rc == 0 ? new (std::nothrow) ThreadStart{fn, context} : nullptr;
  if (rc == 0 && start == nullptr) rc = ENOMEM;
  pthread_t handle{};
  if (rc == 0) {
    rc = pthread_create(&handle, &attr, compiled_thread_entry, start);
    // No thread exists to take ownership of start, so it is freed here.
    if (rc != 0) delete start;
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return 0;
  }
  thread->handle = static_cast<uintptr_t>(handle);
  thread->started = 1;
  return 1;
}

int compiled_thread_join(CompiledThread* thread) {
  // A join clears started, so a second call returns 0 instead of joining the same handle twice.
  if (!thread->started) return 0;
  void* result = nullptr;
  pthread_join(static_cast<pthread_t>(thread->handle), &result);
  thread->started = 0;
  return static_cast<int>(reinterpret_cast<intptr_t>(result));
}
