// Identifying the player's copy at start-up: a copy in the supported layout
// (43 tracks) whose data track holds 100 MB, its files in the page cache
// after the first pass, read and checked as folder_ensure does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/folder_disc.h"

namespace {

constexpr uint32_t kDataSectors = 51200;  // 100 MiB of 2,048-byte sectors

// Writes 43 track files, then a cue sheet naming them; cue_path is set only once all the tracks
// are written. A failed open or a short write returns false.
bool write_copy(const std::string& folder, std::string* cue_path) {
  std::string cue;
  // Sized for the larger audio sector; the data track writes only the first 2,048 bytes.
  std::vector<uint8_t> sector(2352, 0);
  for (int n = 1; n <= 43; ++n) {
    char name[64];
    std::snprintf(name, sizeof(name), "copy (Track %02d).bin", n);
    FILE* bin = std::fopen((folder + "/" + name).c_str(), "wb");
    if (bin == nullptr) return false;
    const bool data = n == 2;
    const uint32_t count = data ? kDataSectors : 2;
    const size_t size = data ? 2048 : 2352;
    for (uint32_t s = 0; s < count; ++s) {
      // Changing one byte in 64 is enough to make neighbouring sectors differ: at i = 64, sector 0
      // holds 64 and sector 1 holds 71.
      for (size_t i = 0; i < size; i += 64) sector[i] = static_cast<uint8_t>(s * 7 + i);
      if (std::fwrite(sector.data(), 1, size, bin) != size) {
        std::fclose(bin);
        return false;
      }
    }
    std::fclose(bin);
    char lines[160];
    std::snprintf(lines, sizeof(lines), "FILE \"%s\" BINARY\n  TRACK %02d %s\n    INDEX 01 00:00:00\n", name, n,
                  data ? "MODE1/2048" : "AUDIO");
    cue += lines;
  }
  *cue_path = folder + "/copy.cue";
  FILE* f = std::fopen(cue_path->c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(cue.data(), 1, cue.size(), f) == cue.size();
  // fclose runs first, so the file is closed even after a short write, and a failed flush also
  // counts as failure.
  return std::fclose(f) == 0 && ok;
}

void BM_IdentifyCopy(benchmark::State& state) {
  // A writable array, because mkdtemp replaces the six X's in place.
  char folder[] = "/tmp/quillrun_folder_bench_XXXXXX";
  std::string cue;
  if (mkdtemp(folder) == nullptr || !write_copy(folder, &cue)) {
    state.SkipWithError("the copy could not be written");
    return;
  }
  char message[kFolderMessageSize];
  DiscIdentity identity{};
  for (auto _ : state) {
    if (folder_check_disc_identity(cue.c_str(), message, &identity) != kDiscSupported) {
      state.SkipWithError(message);
      break;
    }
    benchmark::DoNotOptimize(identity.data_crc);
  }
  // Counts the data track alone, 104,857,600 bytes a pass; the 42 short audio tracks add under 0.2
  // MB and are left out.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSectors * 2048);
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}
BENCHMARK(BM_IdentifyCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
