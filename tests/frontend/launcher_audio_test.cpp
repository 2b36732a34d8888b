// The launcher's synthesizer, the effect cache and the WAV writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console_setup.h"
#include "frontend/launcher_audio.h"
#include "frontend/sfx_cache.h"
#include "frontend/wav_file.h"

namespace {

std::string temp_dir() {
  std::string d = ::testing::TempDir() + "launcher_audio_XXXXXX";
  std::vector<char> buf(d.begin(), d.end());
  buf.push_back(0);
  EXPECT_NE(mkdtemp(buf.data()), nullptr);
  return buf.data();
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
  fclose(f);
  return out;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

void put_u32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; i++) v->push_back((uint8_t)(x >> (8 * i)));
}

// A cache file: the records given as {code, count}, frames filled with a
// pattern, optionally cut short.
std::vector<uint8_t> cache_bytes(std::vector<std::pair<int, uint32_t>> records, const char* magic = "QVLSFX2") {
  std::vector<uint8_t> v(magic, magic + 7);
  v.push_back(0);
  for (auto [code, count] : records) {
    v.push_back((uint8_t)code);
    put_u32(&v, count);
    for (uint32_t i = 0; i < count; i++) {
      int16_t l = (int16_t)(code * 100 + (int)(i % 50)), r = (int16_t)-l;
      v.push_back((uint8_t)l), v.push_back((uint8_t)(l >> 8)), v.push_back((uint8_t)r), v.push_back((uint8_t)(r >> 8));
    }
  }
  return v;
}

double tune_value(double t, bool with_previous_loop) {
  static const int notes[32] = {57, 64, 69, 72, 76, 72, 69, 64, 53, 60, 65, 69, 72, 69, 65, 60,
                                55, 62, 67, 71, 74, 71, 67, 62, 52, 59, 64, 68, 71, 68, 64, 59};
  (void)with_previous_loop;
  double g = std::fmod(t, 7.68);
  float sum = 0;
  for (int loop = 0; loop < 2; loop++) {
    if (loop == 1 && t < 7.68) break;
    double h = loop == 0 ? g : g + 7.68;
    for (int k = 0; k < 32; k++) {
      double d = h - 0.24 * k;
      if (d < 0 || d >= 1.68) continue;
      sum += launcher_synth_voice(d, 440.0 * std::pow(2.0, (notes[k] - 69) / 12.0), 0.528, 0.07f);
      if (k % 8 == 0) sum += launcher_synth_voice(d, 440.0 * std::pow(2.0, (notes[k] - 81) / 12.0), 1.68, 0.05f);
    }
  }
  return sum;
}

}  // namespace

TEST(LauncherSynth, VoiceShape) {
  EXPECT_EQ(launcher_synth_voice(-0.001, 440, 0.5, 0.07f), 0.0f);
  EXPECT_EQ(launcher_synth_voice(0.5, 440, 0.5, 0.07f), 0.0f);
  // At t = 0 the triangle starts at -1 with the full amplitude.
  EXPECT_FLOAT_EQ(launcher_synth_voice(0.0, 440, 0.5, 0.07f), -0.07f);
  // A quarter period in: x = 0.25 gives 0.
  EXPECT_NEAR(launcher_synth_voice(0.25 / 440, 440, 0.5, 0.07f), 0.0f, 1e-4);
  // The envelope falls to 0.0005 / a at the end: near the end the peak is ~0.0005.
  double near_end = 0.5 - 0.5 / 440;  // x = 0.5 (the peak) just before the end
  EXPECT_NEAR(launcher_synth_voice(near_end, 440, 0.5, 0.07f), 0.0005, 0.0001);
}

TEST(LauncherSynth, TuneNotesFadeAndClips) {
  static LauncherAudio a;
  launcher_audio_reset(&a, 1.0f, 1.0f);
  a.fade = 1.0f;  // past the fade-in, to compare with the voices themselves
  std::vector<int16_t> out(2);
  launcher_render_audio(&a, out.data(), 1);
  // t = 0: note 0 and its bass only.
  float expected = launcher_synth_voice(0, 440.0 * std::pow(2.0, (57 - 69) / 12.0), 0.528, 0.07f) +
                   launcher_synth_voice(0, 440.0 * std::pow(2.0, (45 - 69) / 12.0), 1.68, 0.05f);
  EXPECT_EQ(out[0], (int16_t)(expected * 32767.0f));
  EXPECT_EQ(out[0], out[1]);

  // t = 7.70 s: notes 30 and 31 of the previous loop sound with note 0 of the
  // new one; no bass of the previous loop does (note 24's ended at 7.44 s).
  a.counter = (uint32_t)std::lround(7.70 * 44100);
  a.fade = 1.0f;
  launcher_render_audio(&a, out.data(), 1);
  double t = (int32_t)(uint32_t)std::lround(7.70 * 44100) / 44100.0;
  EXPECT_EQ(out[0], (int16_t)((float)tune_value(t, true) * 32767.0f));
  double h = std::fmod(t, 7.68) + 7.68;
  EXPECT_LT(h - 0.24 * 31, 0.528);       // note 31 of the previous loop still sounds
  EXPECT_LT(h - 0.24 * 30, 0.528);       // and note 30
  EXPECT_GE(h - 0.24 * 29, 0.528);       // note 29 has ended
  EXPECT_GE(h - 0.24 * 24, 1.68);        // the last bass of the previous loop too

  // Music gain 0 and no clip: exact zeros. Fade-in: the first second rises.
  launcher_audio_reset(&a, 0.0f, 1.0f);
  std::vector<int16_t> silent(2 * 1000);
  launcher_render_audio(&a, silent.data(), 1000);
  for (int16_t v : silent) ASSERT_EQ(v, 0);
  launcher_audio_reset(&a, 1.0f, 1.0f);
  std::vector<int16_t> second(2 * 44100);
  launcher_render_audio(&a, second.data(), 44100);
  auto peak = [&](int from, int to) {
    int m = 0;
    for (int i = from; i < to; i++) m = std::max(m, std::abs((int)second[2 * i]));
    return m;
  };
  EXPECT_LT(peak(0, 4410), peak(39690, 44100));
  EXPECT_NEAR(a.fade, 1.0f, 0.001f);  // single-precision steps reach 1 a little later

  // Clips: one playing is replaced from its first frame by a new start.
  launcher_audio_reset(&a, 0.0f, 1.0f);
  int16_t* c0 = (int16_t*)malloc(4 * 4);
  int16_t* c1 = (int16_t*)malloc(4 * 4);
  for (int i = 0; i < 8; i++) c0[i] = (int16_t)(100 + i), c1[i] = (int16_t)(200 + i);
  launcher_audio_install(&a, 0, c0, 4);
  launcher_audio_install(&a, 1, c1, 4);
  launcher_audio_play(&a, 0);
  launcher_render_audio(&a, out.data(), 1);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], 101);
  launcher_audio_play(&a, 1);
  std::vector<int16_t> rest(2 * 5);
  launcher_render_audio(&a, rest.data(), 5);
  EXPECT_EQ(rest[0], 200);
  EXPECT_EQ(rest[7], 207);
  EXPECT_EQ(rest[8], 0);  // the clip ended
  EXPECT_EQ(a.current, -1);
  launcher_audio_reset(&a, 0, 0);
}

TEST(LauncherSynth, SixteenSecondRenderIsStable) {
  static LauncherAudio a;
  static int16_t buffer[2 * 705600];
  launcher_audio_reset(&a, 1.0f, 1.0f);
  launcher_render_audio(&a, buffer, 705600);
  uint32_t first = crc32((const uint8_t*)buffer, sizeof buffer);
  launcher_audio_reset(&a, 1.0f, 1.0f);
  for (int i = 0; i < 960; i++) launcher_render_audio(&a, buffer + 2 * 735 * i, 735);
  EXPECT_EQ(crc32((const uint8_t*)buffer, sizeof buffer), first);
  // The value this build rendered first; the sanitizer trees must render the
  // same bits (no fast maths, no contraction).
  std::printf("launcher tune CRC %08X\n", first);
  EXPECT_EQ(first, 0x77F20B61u);
}

TEST(SfxCache, AcceptsOnlyAWholeValidFile) {
  std::string dir = temp_dir();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  };
  std::vector<uint8_t> good = cache_bytes({{0x13, 5}, {0x12, 3}, {0x17, 2}});
  std::vector<Case> cases = {
      {"good", good, 0},
      {"good with trailing bytes", [&] { auto v = good; v.push_back(1); return v; }(), 0},
      {"wrong magic", cache_bytes({{0x13, 5}, {0x12, 3}, {0x17, 2}}, "QVLSFX1"), -1},
      {"second record $13", cache_bytes({{0x13, 5}, {0x13, 3}, {0x17, 2}}), -1},
      {"count 0", cache_bytes({{0x13, 5}, {0x12, 0}, {0x17, 2}}), -1},
      {"count 441,000", cache_bytes({{0x13, 441000}, {0x12, 3}, {0x17, 2}}), -1},
      {"count 440,999", cache_bytes({{0x13, 440999}, {0x12, 3}, {0x17, 2}}), 0},
  };
  // Truncated in each part: the magic, a code, a count, the frames.
  for (size_t cut : {size_t(4), size_t(8), size_t(11), size_t(20), good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + (long)cut), -1});
  for (const Case& c : cases) {
    static LauncherAudio a;
    launcher_audio_reset(&a, 1, 1);
    int16_t* old = (int16_t*)malloc(8);
    launcher_audio_install(&a, 2, old, 2);
    std::string path = dir + "/launcher_sfx.bin";
    write_file(path, c.bytes);
    EXPECT_EQ(sfxcache_load(path.c_str(), &a), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_NE(a.clips[2], old) << c.name;
      EXPECT_EQ(a.clip_frames[1], 3) << c.name;
      EXPECT_EQ(a.clips[1][0], 0x12 * 100) << c.name;
      EXPECT_EQ(a.clips[1][1], -0x12 * 100) << c.name;
    } else {
      EXPECT_EQ(a.clips[0], nullptr) << c.name;
      EXPECT_EQ(a.clips[2], old) << c.name;
      EXPECT_EQ(a.clip_frames[2], 2) << c.name;
    }
    launcher_audio_reset(&a, 0, 0);
  }
  static LauncherAudio a;
  EXPECT_EQ(sfxcache_load((dir + "/missing.bin").c_str(), &a), -1);

  // What the harvest writes, the loader reads back.
  int16_t c0[4] = {1, 2, 3, 4}, c1[2] = {5, 6}, c2[6] = {7, 8, 9, 10, 11, 12};
  int16_t* clips[3] = {c0, c1, c2};
  int32_t frames[3] = {2, 1, 3};
  std::string path = dir + "/written.bin";
  ASSERT_EQ(sfxcache_write(path.c_str(), clips, frames), 0);
  launcher_audio_reset(&a, 1, 1);
  ASSERT_EQ(sfxcache_load(path.c_str(), &a), 0);
  EXPECT_EQ(a.clip_frames[2], 3);
  EXPECT_EQ(std::memcmp(a.clips[2], c2, sizeof c2), 0);
  launcher_audio_reset(&a, 0, 0);
}

TEST(WavFile, HeaderBytesSizesAndAFailedWrite) {
  std::string dir = temp_dir();
  ASSERT_EQ(wav_write_file((dir + "/empty.wav").c_str(), nullptr, 0), 0);
  std::vector<uint8_t> bytes = read_file(dir + "/empty.wav");
  const uint8_t header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                              4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(std::memcmp(bytes.data(), header, 44), 0);
  int16_t frames[6] = {1, -1, 2, -2, 3, -3};
  ASSERT_EQ(wav_write_file((dir + "/three.wav").c_str(), frames, 3), 0);
  bytes = read_file(dir + "/three.wav");
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes[4], 48);
  EXPECT_EQ(bytes[40], 12);
  EXPECT_EQ(bytes[44], 1);
  EXPECT_EQ(bytes[46], 0xFF);

  // A path inside a regular file cannot be written, even by root: -1, and
  // nothing is left behind.
  write_file(dir + "/plain", {1});
  EXPECT_EQ(wav_write_file((dir + "/plain/out.wav").c_str(), frames, 3), -1);
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, entries++;
  EXPECT_EQ(entries, 3u);
}

// Start-up reads the options menu's clips from the cache beside the settings.
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"

TEST(SfxCacheAtStartup, MenuClipsComeFromTheCacheBesideTheSettings) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  std::string dir = temp_dir();
  std::string cache = dir + "/launcher_sfx.bin";
  write_file(cache, cache_bytes({{0x13, 5}, {0x12, 3}, {0x17, 2}}));
  StartupRun run = startup_run_words({"--turbo", "--frames", "2", "--config", dir + "/q.ini", disc.cue_path});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(has_line(run.out, "Options menu: Orvane effects read from " + cache + ".")) << run.out;

  write_file(cache, cache_bytes({{0x13, 5}, {0x13, 3}, {0x17, 2}}));
  run = startup_run_words({"--turbo", "--frames", "2", "--config", dir + "/q.ini", disc.cue_path});
  EXPECT_EQ(run.out.find("Options menu: Orvane effects"), std::string::npos) << run.out;
}
