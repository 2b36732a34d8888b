// The thread that runs compiled code needs more stack than a default thread
// has: an unoptimized region keeps every temporary in its own frame slot (up
// to about 1.4 MB per call), and the lockstep checker runs the interpreter on
// the same stack beside it. The game thread is therefore created here with an
// explicit stack.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kCompiledThreadStackBytes = size_t{16} << 20;  // 16 MiB
constexpr size_t kCompiledThreadMinStackBytes = size_t{8} << 20;

using CompiledThreadFn = int (*)(void* context);

struct CompiledThread {
  uintptr_t handle;  // the platform's thread handle
  int started;
};

// Starts fn(context) on a new thread with a stack of stack_bytes (raised to
// kCompiledThreadMinStackBytes when smaller). 1 on success; 0 with the
// system's reason in *error (when error is not null) on failure.
int compiled_thread_start(CompiledThread* thread, CompiledThreadFn fn, void* context, size_t stack_bytes,
                          const char** error);

// Waits for the thread and returns fn's result (0 for a thread that never
// started).
int compiled_thread_join(CompiledThread* thread);
