// One emulated console in one plain record. Consoles are copied whole, so the
// record stays standard-layout and trivially copyable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "console/cpu_state.h"
#include "console/mix_settings.h"
#include "console/psg.h"
#include "console/vce.h"
#include "console/vdc.h"

struct CdUnit;
struct DiscImage;
struct CoverageState;
struct OriginMap;
struct BiosRoutineMap;
struct LockstepState;
struct Console;

constexpr int64_t kMasterClockHz = 21477273;
constexpr int32_t kLineClocks = 1365;
constexpr int32_t kTimerPrescale = 3072;
constexpr int32_t kOutputRate = 44100;
constexpr int32_t kSectorClocks = 286363;
constexpr int64_t kMaxFrameSteps = 10000000;
constexpr int32_t kLinesPerFrame = 262;  // 263 with the VCE's control bit 2
constexpr int32_t kFrameClocks = kLinesPerFrame * kLineClocks;  // 357,630
// Visible rows of a frame, as the picture and the frame log count them.
constexpr int kFrameLines = 242;

constexpr int kPsgSampleCapacity = 2048;
constexpr int kCdRamPages = 256;
constexpr int kWorkRamPages = 32;
constexpr int kRamPages = kCdRamPages + kWorkRamPages;  // 288

using ConsoleHookFn = void (*)(Console* console, int phase);
// A compiled function for a guest address; it takes the CpuState (the same
// pointer as the Console).
using CompiledEntry = void (*)(CpuState* cpu);
using CodeLookupFn = CompiledEntry (*)(int slot, int bank, int offset);

struct Console {
  CpuState cpu;
  VceState vce;
  VdcState vdc;
  PsgState psg;
  uint64_t master_clock;
  int32_t frame_done;
  uint32_t video_pending_clocks;
  uint32_t next_video_event;
  // Clocks the CD unit and the PSG have not been handed yet, and the count
  // they may reach before they must be (0: hand them over at every advance).
  uint32_t sound_pending_clocks;
  uint32_t sound_quiet_clocks;
  uint8_t* rom;
  uint64_t rom_size;
  uint32_t rom_crc32;
  uint8_t* rom_pages[128];
  uint8_t work_ram[8192];
  uint8_t io_latch;
  uint8_t joy_sel;
  uint8_t joy_clr;
  uint8_t joy_buttons;
  uint8_t cd_attached;
  uint32_t timer_running;
  uint8_t timer_reload;
  uint8_t timer_counter;
  int32_t timer_prescaler;
  int16_t psg_samples[kPsgSampleCapacity];
  int32_t psg_sample_count;
  MixSettings mix;
  uint32_t page_write_count[kRamPages];
  uint32_t write_generation;
  CdUnit* cd_unit;
  DiscImage* disc;
  CoverageState* coverage;
  OriginMap* origin_map;
  BiosRoutineMap* sbios_table;
  uint32_t sbios_table_owned;
  ConsoleHookFn step_hook;
  LockstepState* lockstep;
  ConsoleHookFn extra_hook;
  CodeLookupFn code_lookup;
  uint64_t compiled_entries;
  uint64_t interpreter_fallbacks;
};

static_assert(offsetof(Console, cpu) == 0, "a Console pointer must also be its CpuState pointer");
static_assert(kRamPages == 288, "256 CD RAM pages and 32 work RAM pages each have a write counter");
static_assert(std::is_standard_layout_v<Console>, "Console is a plain record");
static_assert(std::is_trivially_copyable_v<Console>, "consoles are copied whole");

// Page index of a RAM byte for page_write_count: CD RAM pages 0-255, work RAM 256-287.
inline int console_cd_ram_page(int bank, int offset) { return (bank - 0x80) * 32 + (offset >> 8); }
inline int console_work_ram_page(int offset) { return kCdRamPages + ((offset & 0x1FFF) >> 8); }

// Process-wide; each console_reset adds one and stores the new value.
extern uint32_t write_generation_counter;
