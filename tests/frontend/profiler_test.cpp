// The sampling profiler's core over a fake system: the report's form, the
// counting rules (self, total once per sample, the return-address rule), the
// sampling loop's stops, and a run with more distinct addresses than the
// address cache can hold.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/profiler.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/profiler_fake.h"

namespace {

struct FakeRun {
  FakeProfilerSystem fake;
  std::unique_ptr<Profiler> profiler{new Profiler()};
  ~FakeRun() { profiler_free(profiler.get()); }
  // Samples until the store of capacity samples is full (or the fake stops it).
  bool sample(int32_t capacity) {
    const ProfilerPlatform platform = fake_profiler_platform(&fake);
    if (profiler_init(profiler.get(), &platform, capacity) != 0) return false;
    profiler_thread_main(profiler.get());
    return true;
  }
  std::string report(uint64_t seconds_later_ns) {
    fake.now = profiler->start_ns + seconds_later_ns;
    DiscTempFolder folder;
    const std::string path = folder.file("profile.txt");
    profiler_write_report(profiler.get(), path.c_str());
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

std::string percent_line(double percent, const std::string& name) {
  char line[256];
  std::snprintf(line, sizeof line, "%6.2f%%  %s\n", percent, name.c_str());
  return line;
}

std::string leaf_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "leaf_%02d", i);
  return name;
}

}  // namespace

TEST(ProfilerReport, GoldenReportWithTiesCapsAndTheReturnAddressRule) {
  FakeRun run;
  FakeProfilerSystem& f = run.fake;
  // Three samples in hot_leaf called from caller_b (its return address
  // 0x201 belongs to the call at 0x200), then 42 leaves seen once each.
  for (int i = 0; i < 3; ++i) f.stacks.push_back({0x100, 0x201});
  f.names[0x100] = "hot_leaf";
  f.names[0x200] = "caller_b";
  f.names[0x201] = "wrong: the address after the call";
  f.lines[0x100] = "hot.cpp:10";
  for (int i = 0; i < 42; ++i) {
    const uint64_t address = 0x1000 + 16 * static_cast<uint64_t>(i);
    f.stacks.push_back({address});
    f.names[address] = leaf_name(i);
    if (i % 2 == 0) f.lines[address] = "leaf.cpp:" + std::to_string(i);
  }
  ASSERT_TRUE(run.sample(45));
  EXPECT_EQ(f.sample_calls, 45);
  EXPECT_EQ(f.symbols_calls, 0);  // no lookup while sampling
  const std::string got = run.report(1500000000ull);

  std::string want = "Profile: 45 samples in 1.50 s\n\n-- Self time (the CPU was in the function) --\n";
  want += percent_line(300.0 / 45, "hot_leaf");
  for (int i = 0; i < 39; ++i) want += percent_line(100.0 / 45, leaf_name(i));
  want += "\n-- Total time (the function and what it called) --\n";
  want += percent_line(300.0 / 45, "hot_leaf");  // tied with caller_b and seen first
  want += percent_line(300.0 / 45, "caller_b");
  for (int i = 0; i < 38; ++i) want += percent_line(100.0 / 45, leaf_name(i));
  want += "\n-- Self time per source line --\n";
  want += percent_line(2100.0 / 45, "?");
  want += percent_line(300.0 / 45, "hot.cpp:10");
  for (int i = 0; i < 42; i += 2) want += percent_line(100.0 / 45, "leaf.cpp:" + std::to_string(i));
  EXPECT_EQ(got, want);
  EXPECT_EQ(percent_line(300.0 / 45, "x"), "  6.67%  x\n");
}

TEST(ProfilerReport, NoSamplesAndRecursionCountedOncePerSample) {
  {
    FakeRun run;  // the sampled thread is gone at once
    run.fake.gone_after = 0;
    ASSERT_TRUE(run.sample(100));
    const std::string got = run.report(250000000ull);
    EXPECT_EQ(got,
              "Profile: 0 samples in 0.25 s\n\n-- Self time (the CPU was in the function) --\n"
              "\n-- Total time (the function and what it called) --\n\n-- Self time per source line --\n");
  }
  // [f, f, g] (f calls f calls g) and [f]: f is in both samples, a leaf in one.
  FakeRun run;
  FakeProfilerSystem& f = run.fake;
  f.stacks = {{0x500, 0x111, 0x121}, {0x110}};
  f.names = {{0x500, "g"}, {0x110, "f"}, {0x120, "f"}};
  ASSERT_TRUE(run.sample(2));
  const std::string got = run.report(1000000000ull);
  const std::string self = got.substr(0, got.find("-- Total"));
  const std::string total = got.substr(got.find("-- Total"));
  EXPECT_NE(self.find(" 50.00%  f\n"), std::string::npos) << got;
  EXPECT_NE(self.find(" 50.00%  g\n"), std::string::npos) << got;
  EXPECT_NE(total.find("100.00%  f\n"), std::string::npos) << got;
  EXPECT_NE(total.find(" 50.00%  g\n"), std::string::npos) << got;
  EXPECT_EQ(run.profiler->entries[profiler_lookup_function(run.profiler.get(), 0x110)].total, 2);
}

TEST(ProfilerReport, MoreDistinctAddressesThanTheCacheHolds) {
  // 12,500 samples of 24 distinct addresses (300,000 in all); the addresses
  // of each run of 100 samples belong to one function.
  FakeRun run;
  FakeProfilerSystem& f = run.fake;
  const uint64_t block = 16 * 24 * 100;
  f.name_block = block;
  for (uint64_t j = 0; j < 12500; ++j) {
    std::vector<uint64_t> stack;
    for (uint64_t k = 0; k < 24; ++k) stack.push_back(block * (10 + j / 100) + ((j % 100) * 24 + k) * 16 + 1);
    f.stacks.push_back(stack);
  }
  ASSERT_TRUE(run.sample(12500));
  const std::string got = run.report(12500000000ull);
  EXPECT_EQ(got.rfind("Profile: 12500 samples in 12.50 s\n", 0), 0u) << got.substr(0, 200);
  EXPECT_NE(got.find("\n  0.80%  fn_10\n"), std::string::npos);
  // 125 functions of equal weight: the first 40 seen, in that order.
  EXPECT_NE(got.find("\n  0.80%  fn_49\n\n-- Total"), std::string::npos);
  EXPECT_EQ(got.find("fn_50\n"), std::string::npos);
  EXPECT_EQ(run.profiler->cache.used, kProfileCacheLimit);
  EXPECT_EQ(run.profiler->entry_count, 125);
  int32_t self = 0, total = 0;
  for (int32_t i = 0; i < run.profiler->entry_count; ++i) {
    self += run.profiler->entries[i].self;
    total += run.profiler->entries[i].total;
  }
  EXPECT_EQ(self, 12500);
  EXPECT_EQ(total, 12500);
}

TEST(ProfilerSampling, StopsAtTheCapWhenGoneAndSkipsUnreadStacks) {
  FakeRun run;
  run.fake.stacks = {{0x40, 0x51}};
  run.fake.names = {{0x40, "leaf"}, {0x50, "caller"}};
  run.fake.unread_every = 3;  // every third tick reads no stack
  ASSERT_TRUE(run.sample(10));
  EXPECT_EQ(run.profiler->sample_count.load(), 10);
  EXPECT_EQ(run.fake.sample_calls, 14);  // 4 ticks without a stack
  for (int32_t j = 0; j < 10; ++j) {
    const uint64_t* s = run.profiler->samples + j * kProfileDepth;
    ASSERT_EQ(s[0], 0x40u) << "sample " << j;
    ASSERT_EQ(s[2], 0u) << "sample " << j;
  }
  EXPECT_EQ(run.report(1000000000ull).rfind("Profile: 10 samples in 1.00 s\n\n-- Self time (the CPU was in the "
                                            "function) --\n100.00%  leaf\n",
                                            0),
            0u);

  FakeRun gone;
  gone.fake.stacks = {{0x40}};
  gone.fake.gone_after = 7;
  ASSERT_TRUE(gone.sample(100));
  EXPECT_EQ(gone.profiler->sample_count.load(), 7);
}

TEST(ProfilerReport, UnopenablePathOrNoPathGoesToStandardError) {
  for (const char* path : {"/no/such/folder/profile.txt", ""}) {
    FakeRun run;
    run.fake.stacks = {{0x40}};
    ASSERT_TRUE(run.sample(3));
    testing::internal::CaptureStderr();
    profiler_write_report(run.profiler.get(), path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Profile: 3 samples in ", 0), 0u) << "path \"" << path << "\": " << err;
    EXPECT_NE(err.find("100.00%  ?\n"), std::string::npos) << err;
  }
  // Never started: nothing at all.
  Profiler idle{};
  testing::internal::CaptureStderr();
  profiler_write_report(&idle, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ProfilerThreaded, StopFlagEndsTheThread) {
  FakeProfilerSystem fake;
  fake.stacks = {{0x40}};
  ProfilerPlatform platform = fake_profiler_platform(&fake);
  platform.wait_tick = [](void*) { SDL_DelayNS(200000); };
  std::unique_ptr<Profiler> profiler(new Profiler());
  ASSERT_EQ(profiler_init(profiler.get(), &platform, kProfileSamples), 0);
  profiler->thread = SDL_CreateThread(profiler_thread_main, "profiler", profiler.get());
  ASSERT_NE(profiler->thread, nullptr) << SDL_GetError();
  while (profiler->sample_count.load() < 5) SDL_DelayNS(100000);
  testing::internal::CaptureStderr();
  profiler_write_report(profiler.get(), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(profiler->thread, nullptr);
  EXPECT_LT(profiler->sample_count.load(), kProfileSamples);
  EXPECT_EQ(err.rfind("Profile: ", 0), 0u) << err;
  profiler_free(profiler.get());
}
