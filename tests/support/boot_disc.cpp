/*
 * Turns a boot program into a disc fixture for tests. An image is read from a built program or
 * made around a few code bytes, can be patched at a label, and is then written as a data track
 * behind any leading audio tracks. Byte 0 of an image stands for kBootLoadAddress, so addresses
 * become offsets by subtracting it. Patching has to come before writing, which takes the bytes as
 * they are.
 */
#include "tests/support/boot_disc.h"

#include <cstdio>
#include <cstring>

bool boot_disc_write(const std::vector<uint8_t>& image, const BootDiscOptions& options, DiscFixture* out) {
  DiscFixtureDesc desc;
  desc.name = options.name;
  // An audio-only disc gets at least one track, even when no leading tracks are asked for.
  const int audio = options.audio_only && options.leading_audio_tracks < 1 ? 1 : options.leading_audio_tracks;
  for (int i = 0; i < audio; ++i) desc.tracks.push_back(disc_fixture_track(kTrackAudio, options.audio_sectors));
  if (!options.audio_only) {
    if (options.data_type == kTrackAudio) {
      std::fprintf(stderr, "boot_disc_write: the boot track must be a data track\n");
      return false;
    }
    // Rounds up to whole sectors: 2049 bytes take 2, before the spare ones.
    const uint32_t sectors = static_cast<uint32_t>((image.size() + 2047) / 2048) + options.spare_sectors;
    desc.tracks.push_back(disc_fixture_track(options.data_type, sectors).with_data(image));
  }
  return disc_fixture_write(desc, out);
}

bool boot_disc_program(const std::string& name, std::vector<uint8_t>* image) {
  const std::string path = std::string(QUILLRUN_PROGRAM_DIR) + "/" + name + ".bin";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "boot_disc_program: cannot open %s\n", path.c_str());
    return false;
  }
  image->clear();
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) image->insert(image->end(), buffer, buffer + n);
  std::fclose(f);
  if (image->size() < kBootSectors * 2048) {
    std::fprintf(stderr, "boot_disc_program: %s is shorter than the two boot sectors\n", path.c_str());
    return false;
  }
  return true;
}

uint16_t boot_disc_label(const std::string& name, const char* label) {
  const std::string path = std::string(QUILLRUN_PROGRAM_DIR) + "/" + name + ".lbl";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  char line[256], found[128];
  unsigned value = 0;
  uint16_t at = 0;
  // A line such as "al 004010 .start" gives 0x4010 for "start", passed without the dot. The loop
  // runs on after a match, so the last one wins; 0 means no label or no file.
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "al %x .%127s", &value, found) == 2 && std::strcmp(found, label) == 0)
      at = static_cast<uint16_t>(value);
  std::fclose(f);
  return at;
}

bool boot_disc_patch(std::vector<uint8_t>* image, const std::string& name, const char* label,
                     const std::vector<uint8_t>& bytes) {
  const uint16_t at = boot_disc_label(name, label);
  // The first test also catches the 0 of a failed lookup and keeps the subtraction from going
  // negative. A label 4090 bytes into a 4096-byte image has room for 6 bytes.
  if (at < kBootLoadAddress || at - kBootLoadAddress + bytes.size() > image->size()) {
    std::fprintf(stderr, "boot_disc_patch: no room for %zu bytes at %s's label %s\n", bytes.size(), name.c_str(),
                 label);
    return false;
  }
  for (size_t i = 0; i < bytes.size(); ++i) (*image)[at - kBootLoadAddress + i] = bytes[i];
  return true;
}

std::vector<uint8_t> boot_disc_image_with_entry(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> image(kBootSectors * 2048);
  // A recognisable pattern around the code, so that a load to the wrong
  // place or from the wrong sector shows.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  const size_t entry = kBootEntryAddress - kBootLoadAddress;
  // Code that would run past the two boot sectors is cut off without an error.
  for (size_t i = 0; i < code.size() && entry + i < image.size(); ++i) image[entry + i] = code[i];
  return image;
}
