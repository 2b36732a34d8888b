// The sampling profiler on Linux, live: a noted thread sampled by signal
// round trips, unwound and named from the program's own tables; the sampled
// thread survives sampling in allocation, frame-table registration, precise
// delays and semaphore waits; and a whole run of the demo disc with
// VUD_PROFILE. Signals must arrive as they happen, so these tests stay out of
// the race detector's build (no "Threaded" in their names).
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/profiler.h"
#include "tests/frontend/profiler_hot.h"
#include "tests/frontend/window_demo_disc.h"

extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);

namespace {

// A thread that starts the profiler as start-up does on the window thread of
// a paced run (raised priority, the sampler noting it, the profiler thread
// created from it and so sharing its priority), then runs work while it is
// sampled; the report goes to a string.
struct LiveRun {
  std::unique_ptr<Profiler> profiler{new Profiler()};
  PlatformSampler* sampler = nullptr;
  std::string report;
  int32_t samples = 0;

  template <typename Work>
  bool run(Work work) {
    bool started = false;
    std::thread sampled([&] {
      SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_HIGH);
      sampler = platform_sampler_create();
      if (sampler == nullptr) return;
      const ProfilerPlatform platform = platform_sampler_interface(sampler);
      if (profiler_init(profiler.get(), &platform, kProfileSamples) != 0) return;
      profiler->thread = SDL_CreateThread(profiler_thread_main, "profiler", profiler.get());
      started = profiler->thread != nullptr;
      if (started) work();
    });
    sampled.join();
    if (!started) {
      profiler_free(profiler.get());
      if (sampler != nullptr) platform_sampler_destroy(sampler);
      return false;
    }
    // The sampled thread is gone: the profiler thread stops by itself.
    char path[] = "/tmp/quillrun-profile-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    profiler_write_report(profiler.get(), path);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    report = s.str();
    unlink(path);
    samples = profiler->sample_count.load();
    platform_sampler_destroy(sampler);
    profiler_free(profiler.get());
    return true;
  }
};

std::string section(const std::string& report, const char* header) {
  const size_t at = report.find(header);
  if (at == std::string::npos) return {};
  const size_t end = report.find("\n-- ", at + 1);
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

double percent_of(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 9 && line.substr(9) == name) return std::atof(line.c_str());
  }
  return 0.0;
}

}  // namespace

TEST(ProfilerLinux, HotLeafAndItsCallerLive) {
  LiveRun live;
  ASSERT_TRUE(live.run([] { hot_caller(500000000ull); }));
  const std::string self = section(live.report, "-- Self time (the");
  const std::string total = section(live.report, "-- Total time");
  const std::string lines = section(live.report, "-- Self time per source line");
  EXPECT_GE(live.samples, 350) << live.report;
  EXPECT_LE(live.samples, 520) << live.report;
  EXPECT_GE(percent_of(self, "hot_leaf"), 80.0) << live.report;
  EXPECT_GE(percent_of(total, "hot_caller"), 80.0) << live.report;
  EXPECT_LT(percent_of(self, "hot_caller"), 5.0) << live.report;
  // The hottest source line is in hot_leaf's file.
  std::istringstream in(lines);
  std::string header, top;
  std::getline(in, header);
  std::getline(in, top);
  EXPECT_NE(top.find("profiler_hot.cpp:"), std::string::npos) << live.report;
}

TEST(ProfilerLinux, SampledThreadSurvivesAllocationAndFrameTables) {
  // A CIE and one FDE, as a JIT registers them: the unwinder's own lock is
  // taken by every registration, so a handler that unwound would hang here.
  alignas(8) static uint8_t table[64];
  std::memset(table, 0, sizeof table);
  const uint8_t cie[] = {0x14, 0, 0, 0,  0, 0, 0, 0,  1, 'z', 'R', 0, 1, 0x78, 16, 1, 0x00,
                         0x0c, 7, 8, 0x90, 1, 0, 0};
  std::memcpy(table, cie, sizeof cie);
  static uint8_t code[64];
  uint8_t* fde = table + sizeof cie;
  const uint32_t fde_length = 4 + 8 + 8 + 1 + 3;
  const uint32_t cie_pointer = static_cast<uint32_t>(fde + 4 - table);
  const uint64_t begin = reinterpret_cast<uint64_t>(code), range = sizeof code;
  std::memcpy(fde, &fde_length, 4);
  std::memcpy(fde + 4, &cie_pointer, 4);
  std::memcpy(fde + 8, &begin, 8);
  std::memcpy(fde + 16, &range, 8);
  LiveRun live;
  std::atomic<long> rounds{0};
  ASSERT_TRUE(live.run([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 64; ++i) {
        void* p = std::malloc(static_cast<size_t>(16 + i * 24));
        static_cast<volatile char*>(p)[0] = 1;
        std::free(p);
      }
      __register_frame(table);
      __deregister_frame(table);
      rounds.fetch_add(1);
    }
  }));
  EXPECT_GT(rounds.load(), 1000);
  EXPECT_GE(live.samples, 3500) << live.report;  // about 5,000 at 1 kHz
  EXPECT_EQ(live.report.rfind("Profile: ", 0), 0u) << live.report;
}

TEST(ProfilerLinux, PreciseDelaysAndSemaphoreWaitsUnderSampling) {
  LiveRun live;
  std::atomic<int> short_delays{0}, early_timeouts{0}, waits_failed{0};
  ASSERT_TRUE(live.run([&] {
    for (int i = 0; i < 10000; ++i) {
      const uint64_t t0 = SDL_GetTicksNS();
      SDL_DelayPrecise(100000);
      if (SDL_GetTicksNS() - t0 < 100000) short_delays.fetch_add(1);
    }
    SDL_Semaphore* never = SDL_CreateSemaphore(0);
    SDL_Semaphore* given = SDL_CreateSemaphore(0);
    std::thread giver([given] {
      for (int i = 0; i < 500; ++i) {
        SDL_DelayNS(300000);
        SDL_SignalSemaphore(given);
      }
    });
    for (int i = 0; i < 500; ++i) {
      const uint64_t t0 = SDL_GetTicksNS();
      if (SDL_WaitSemaphoreTimeout(never, 2)) waits_failed.fetch_add(1);
      if (SDL_GetTicksNS() - t0 < 2000000) early_timeouts.fetch_add(1);
      SDL_WaitSemaphore(given);
    }
    giver.join();
    SDL_DestroySemaphore(never);
    SDL_DestroySemaphore(given);
  }));
  EXPECT_EQ(short_delays.load(), 0);
  EXPECT_EQ(early_timeouts.load(), 0);
  EXPECT_EQ(waits_failed.load(), 0);
  EXPECT_GT(live.samples, 1000) << live.report;
}

namespace {

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;
};

ProgramRun run_program(const std::vector<std::string>& words, const char* profile) {
  ProgramRun run;
  const std::string program = std::string(QUILLRUN_PROGRAM_DIR) + "/../quillrun";
  char out_path[] = "/tmp/quillrun-out-XXXXXX";
  char err_path[] = "/tmp/quillrun-err-XXXXXX";
  const int out_fd = mkstemp(out_path), err_fd = mkstemp(err_path);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    if (profile != nullptr) setenv("VUD_PROFILE", profile, 1);
    else unsetenv("VUD_PROFILE");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  waitpid(pid, &run.status, 0);
  close(out_fd);
  close(err_fd);
  run.out = window_read_file(out_path);
  run.err = window_read_file(err_path);
  unlink(out_path);
  unlink(err_path);
  return run;
}

// Whether a "%6.2f%%  what" line of a report section has a what that fits.
template <typename Fits>
bool has_listed(const std::string& part, Fits fits) {
  std::istringstream in(part);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("%  ");
    if (at != std::string::npos && fits(line.substr(at + 3))) return true;
  }
  return false;
}

std::string console_state(const std::string& out) {
  const size_t at = out.find("Console state: ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

}  // namespace

TEST(ProfilerLinux, DemoDiscRunWritesTheReport) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  const std::string report_path = disc.folder.file("profile.txt");
  // Paced runs, as a developer profiles: the window thread, and the profiler
  // thread it starts, run at raised priority.
  const std::vector<std::string> words = {"--frames", "600", "--save", disc.folder.file("demo.brm"), disc.cue_path};
  const ProgramRun plain = run_program(words, nullptr);
  const ProgramRun profiled = run_program(words, report_path.c_str());
  ASSERT_TRUE(WIFEXITED(profiled.status) && WEXITSTATUS(profiled.status) == 0) << profiled.out << profiled.err;
  ASSERT_FALSE(console_state(plain.out).empty()) << plain.out;
  EXPECT_EQ(console_state(profiled.out), console_state(plain.out));
  const std::string report = window_read_file(report_path);
  long samples = 0;
  double seconds = 0.0;
  char tail[8] = {};
  const std::string first = report.substr(0, report.find('\n'));
  ASSERT_EQ(std::sscanf(first.c_str(), "Profile: %ld samples in %lf %7s", &samples, &seconds, tail), 3) << report;
  EXPECT_EQ(std::string(tail), "s");
  const size_t dot = first.rfind('.');
  ASSERT_NE(dot, std::string::npos);
  EXPECT_EQ(first.substr(dot + 3), " s") << "two decimals: " << first;
  ASSERT_GT(seconds, 0.0);
  const double rate = samples / seconds;
  EXPECT_GE(rate, 500.0) << first;
  EXPECT_LE(rate, 1050.0) << first;
  for (const char* header : {"-- Self time (the", "-- Total time"}) {
    EXPECT_TRUE(has_listed(section(report, header), [](const std::string& what) {
      return !what.empty() && (std::isalpha(static_cast<unsigned char>(what[0])) || what[0] == '_');
    })) << header << "\n" << report;
  }
  EXPECT_TRUE(has_listed(section(report, "-- Self time per source line"), [](const std::string& what) {
    const size_t colon = what.rfind(':');
    return colon != std::string::npos && colon + 1 < what.size() &&
           std::isdigit(static_cast<unsigned char>(what[colon + 1])) &&
           (what.find(".cpp:") != std::string::npos || what.find(".h:") != std::string::npos ||
            what.find(".c:") != std::string::npos);
  })) << report;

  // A report path in a folder that does not exist: the report goes to standard error.
  const ProgramRun nowhere = run_program({"--turbo", "--frames", "60", "--save", disc.folder.file("demo.brm"),
                                          disc.cue_path},
                                         "/no/such/folder/for/the/profile.txt");
  EXPECT_TRUE(WIFEXITED(nowhere.status) && WEXITSTATUS(nowhere.status) == 0);
  EXPECT_NE(nowhere.err.find("Profile: "), std::string::npos) << nowhere.err;
}
