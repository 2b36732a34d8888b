// Headless runner for tests and benchmarks: sets up a console from a card
// image, or from a BIOS image (or the synthetic BIOS) plus a CUE sheet, runs
// N frames in the interpreter and prints a digest of the state. With
// --font-block N it prints instead the CRC-32 of the menu font block that the
// game thread would copy at frame N, and the 40 tiles as text, so that a
// maintainer can take the font's digest from a copy of the game. With
// --disc-identity FILE.cue it prints what disc identification measures.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/console_digest.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "frontend/folder_disc.h"
#include "frontend/menufont.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "Usage: quillrun_headless (--rom FILE | [--bios FILE] --cue FILE) [--frames N] [--every N] [--font-block N]\n"
               "       quillrun_headless --disc-identity FILE.cue\n");
}

bool parse_count(const char* text, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end != 0 || v < 0 || v > 100000000) return false;
  *out = v;
  return true;
}

// Each tile as 8 rows of its colour indices ('.' for colour 0), with the
// character the menu takes it for.
void print_font_block(const Console* console, long frame) {
  uint8_t block[kMenuFontBytes];
  menufont_block_from_vram(console->vdc.vram, block);
  std::printf("menu font block at frame %ld: CRC-32 %08X\n", frame, crc32(block, sizeof(block)));
  static const char kMeaning[kMenuFontTiles + 1] = "0123456789:/ABC DEFGHIJKLMNOPQRSTUVWXYZ>";
  for (int tile = 0; tile < kMenuFontTiles; ++tile) {
    const uint8_t* t = block + tile * kMenuFontTileBytes;
    std::printf("tile %d '%c'\n", tile, kMeaning[tile]);
    for (int r = 0; r < 8; ++r) {
      char row[9];
      for (int x = 0; x < 8; ++x) {
        const int bit = 7 - x;
        const int colour = ((t[2 * r] >> bit) & 1) | (((t[2 * r + 1] >> bit) & 1) << 1) |
                           (((t[16 + 2 * r] >> bit) & 1) << 2) | (((t[17 + 2 * r] >> bit) & 1) << 3);
        row[x] = colour == 0 ? '.' : "0123456789ABCDEF"[colour];
      }
      row[8] = '\0';
      std::printf("  %s\n", row);
    }
  }
}

void print_candidate(void*, int offset, const char* text, int length) {
  std::printf("subtitle candidate at %d: %.*s\n", offset, length, text);
}

// The values disc identification measures, for filling its reference table
// from the supported copy or comparing a copy with published values.
int print_disc_identity(const char* cue) {
  char message[kFolderMessageSize];
  DiscIdentity identity;
  if (folder_identify_disc_with(cue, &identity, message, 1, nullptr) != 0) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  std::printf("tracks: %d\n", identity.track_count);
  std::printf("layout CRC-32: %08X\n", identity.layout_crc);
  if (identity.has_data_track) {
    std::printf("data CRC-32: %08X\n", identity.data_crc);
  } else {
    std::printf("data CRC-32: none (no data track)\n");
  }
  return folder_subtitle_candidates(cue, message, print_candidate, nullptr) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--disc-identity") == 0) return print_disc_identity(argv[2]);
  const char* rom = nullptr;
  const char* bios = nullptr;
  const char* cue = nullptr;
  long frames = 60, every = 0, font_frame = -1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const bool has_value = i + 1 < argc;
    if (std::strcmp(a, "--rom") == 0 && has_value) {
      rom = argv[++i];
    } else if (std::strcmp(a, "--bios") == 0 && has_value) {
      bios = argv[++i];
    } else if (std::strcmp(a, "--cue") == 0 && has_value) {
      cue = argv[++i];
    } else if (std::strcmp(a, "--frames") == 0 && has_value && parse_count(argv[i + 1], &frames)) {
      ++i;
    } else if (std::strcmp(a, "--font-block") == 0 && has_value && parse_count(argv[i + 1], &font_frame)) {
      ++i;
    } else if (std::strcmp(a, "--every") == 0 && has_value && parse_count(argv[i + 1], &every)) {
      ++i;
    } else {
      usage();
      return 2;
    }
  }
  if ((rom == nullptr) == (cue == nullptr) || (rom && bios)) {
    usage();
    return 2;
  }
  Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  if (!console) {
    std::fprintf(stderr, "out of memory\n");
    return 1;
  }
  if (rom) {
    if (rom_load_file(console, rom) != 0) {
      std::fprintf(stderr, "could not load the image %s\n", rom);
      std::free(console);
      return 1;
    }
  } else if (console_setup(console, bios, cue) != 0) {
    console_teardown(console);
    std::free(console);
    return 1;
  }
  console_reset(console);
  if (font_frame >= 0) {
    frames = font_frame;
    every = 0;
  }
  char line[160];
  int status = 0;
  for (long f = 1; f <= frames; ++f) {
    if (!console_run_frame(console)) {
      std::fprintf(stderr, "The frame did not finish (PC=%04X).\n", console->cpu.pc);
      status = 1;
      break;
    }
    if (font_frame >= 0) continue;
    if ((every > 0 && f % every == 0) || f == frames) {
      ConsoleDigest d = console_digest(console);
      console_digest_format(&d, line, sizeof(line));
      std::printf("frame %ld %s\n", f, line);
    }
  }
  if (font_frame >= 0 && status == 0) print_font_block(console, font_frame);
  console_teardown(console);
  std::free(console);
  return status;
}
