/*
 * Reads environment switches and keeps the hidden-window answer in an atomic until it is
 * forgotten.
 */
#include "frontend/environment.h"

#include <atomic>
#include <cstdlib>

namespace {
// -1: not read yet.
std::atomic<int> hidden_window_cache{-1};
}  // namespace

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

bool env_hidden_window() {
  int cached = hidden_window_cache.load(std::memory_order_relaxed);
  // Threads that both find -1 each read the variable and store their answer; relaxed order is
  // enough, as no other data depends on it.
  if (cached < 0) {
    const char* value = std::getenv("VUD_HIDDEN_WINDOW");
    cached = value != nullptr && value[0] != '\0' && value[0] != '0' ? 1 : 0;
    hidden_window_cache.store(cached, std::memory_order_relaxed);
  }
  return cached == 1;
}

void env_hidden_window_forget() { hidden_window_cache.store(-1, std::memory_order_relaxed); }
