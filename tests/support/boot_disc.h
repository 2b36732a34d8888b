// Bootable test discs: a boot image (what the synthetic BIOS loads from the
// first data track's first sectors to $2800 and enters at $2B26) written as a
// CUE/BIN disc, with the track layouts boot must cope with.
//
//   std::vector<uint8_t> image;
//   ASSERT_TRUE(boot_disc_program("demo", &image));     // an assembled program
//   DiscFixture disc;
//   ASSERT_TRUE(boot_disc_write(image, BootDiscOptions{}, &disc));
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/disc_image.h"
#include "tests/support/disc_fixture.h"

constexpr uint16_t kBootLoadAddress = 0x2800;
constexpr uint16_t kBootEntryAddress = 0x2B26;
constexpr uint32_t kBootSectors = 2;  // what boot loads

struct BootDiscOptions {
  int32_t data_type = kTrackMode1_2048;
  // Audio tracks before the data track (boot steps past them).
  int leading_audio_tracks = 0;
  // Sectors of each audio track.
  uint32_t audio_sectors = 20;
  // No data track at all: leading_audio_tracks audio tracks only (at least 1).
  bool audio_only = false;
  // Sectors of the data track after the image (default payload).
  uint32_t spare_sectors = 4;
  std::string name = "boot";
};

// The image (from the data track's sector 0 on) on a disc. false (reason on
// stderr) when the disc cannot be written.
bool boot_disc_write(const std::vector<uint8_t>& image, const BootDiscOptions& options, DiscFixture* out);

// A program of tests/programs assembled as a boot image (its NAME.cfg links
// it at $2800): the bytes of NAME.bin.
bool boot_disc_program(const std::string& name, std::vector<uint8_t>* image);

// The address ld65 gave a label of that program (its NAME.lbl, lines
// "al 00XXXX .label"); 0 when the file or the label is missing.
uint16_t boot_disc_label(const std::string& name, const char* label);

// Writes bytes into the program's boot image at one of its labels, so that a
// test can change a value the program reads. false when the label is missing
// or the bytes do not fit in the image.
bool boot_disc_patch(std::vector<uint8_t>* image, const std::string& name, const char* label,
                     const std::vector<uint8_t>& bytes);

// A boot image of two sectors whose entry at $2B26 holds the given code.
std::vector<uint8_t> boot_disc_image_with_entry(const std::vector<uint8_t>& code);
