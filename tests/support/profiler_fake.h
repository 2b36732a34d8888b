// A fake of the profiler's system interface: a sampler that hands out given
// stacks, a clock that a tick moves on by 1 ms, and a symbolizer that maps
// given addresses to names and "file:line" texts (or, for large runs, makes
// a name from the address).
#pragma once
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/platform/profiler_platform.h"

struct FakeProfilerSystem {
  std::vector<std::vector<uint64_t>> stacks;  // handed out in order, then again from the first
  size_t next = 0;
  int gone_after = -1;    // sample calls before the thread is gone (-1: never)
  int unread_every = 0;   // every Nth sample reads no stack (0: never)
  int sample_calls = 0;
  uint64_t now = 5000000000ull;
  std::map<uint64_t, std::string> names;
  std::map<uint64_t, std::string> lines;
  uint64_t name_block = 0;  // above 0: an address without a given name is "fn_<address / name_block>"
  int symbols_open = 0;
  int symbols_calls = 0;  // lookups made while the symbols were not open
};

inline ProfilerPlatform fake_profiler_platform(FakeProfilerSystem* fake) {
  ProfilerPlatform p{};
  p.ctx = fake;
  p.now_ns = [](void* c) { return static_cast<FakeProfilerSystem*>(c)->now; };
  p.wait_tick = [](void* c) { static_cast<FakeProfilerSystem*>(c)->now += 1000000; };
  p.sample = [](void* c, uint64_t* out, int max) {
    FakeProfilerSystem* f = static_cast<FakeProfilerSystem*>(c);
    ++f->sample_calls;
    if (f->gone_after >= 0 && f->sample_calls > f->gone_after) return -1;
    if (f->unread_every > 0 && f->sample_calls % f->unread_every == 0) {
      out[0] = 0xDEAD;  // a half-read stack must not stay in the store
      return 0;
    }
    if (f->stacks.empty()) return 0;
    const std::vector<uint64_t>& s = f->stacks[f->next++ % f->stacks.size()];
    int n = 0;
    for (; n < max && n < static_cast<int>(s.size()); ++n) out[n] = s[n];
    return n;
  };
  p.symbols_begin = [](void* c) { ++static_cast<FakeProfilerSystem*>(c)->symbols_open; };
  p.symbols_end = [](void* c) { --static_cast<FakeProfilerSystem*>(c)->symbols_open; };
  p.function_name = [](void* c, uint64_t address, char* out, size_t size) {
    FakeProfilerSystem* f = static_cast<FakeProfilerSystem*>(c);
    if (f->symbols_open <= 0) ++f->symbols_calls;
    auto it = f->names.find(address);
    if (it != f->names.end()) {
      std::snprintf(out, size, "%s", it->second.c_str());
      return 1;
    }
    if (f->name_block == 0) return 0;
    std::snprintf(out, size, "fn_%llu", static_cast<unsigned long long>(address / f->name_block));
    return 1;
  };
  p.source_line = [](void* c, uint64_t address, char* out, size_t size) {
    FakeProfilerSystem* f = static_cast<FakeProfilerSystem*>(c);
    auto it = f->lines.find(address);
    if (it == f->lines.end()) return 0;
    std::snprintf(out, size, "%s", it->second.c_str());
    return 1;
  };
  return p;
}
