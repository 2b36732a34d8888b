// The boot sequence at the reset vector (and the soft-reset vector): the CPU,
// BIOS work RAM and ports put in their start state, VRAM cleared, the drive
// reset, the screen set up through the video services, the disc's table of
// contents read, its first data track found and its first two sectors loaded
// to $2800, then the game's boot code called at $2B26. Each block calls one
// service and names the next block as its return, so interrupts, video and
// the CD unit run between the steps.
#include <cstdio>

#include "bios/bios.h"
#include "bios/cd_ops.h"
#include "bios/routines.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/io_map.h"

namespace {

constexpr uint16_t kBootEntry = 0xE0F3;
constexpr uint16_t kBootPark = 0xFE9F;
constexpr uint16_t kGameBootCode = 0x2B26;
constexpr uint16_t kBootLoad = 0x2800;

constexpr uint16_t kScsiReset = 0xE8FA;
constexpr uint16_t kExScrmod = 0xE06F;
constexpr uint16_t kExScrsiz = 0xE069;
constexpr uint16_t kExSatclr = 0xE0A2;
constexpr uint16_t kExSprdma = 0xE09F;
constexpr uint16_t kExIrqon = 0xE084;
constexpr uint16_t kCdToc = 0xF00A;
constexpr uint16_t kCdRead = 0xE009;

// The 74 bytes of the second boot sector that go over the end of ROM bank $1F.
constexpr uint16_t kRomPatchSource = 0x3020;
constexpr uint32_t kRomPatchSize = 74;
constexpr uint32_t kRomPatchOffset = 0x1F * 0x2000 + 0x1FB6;

void load_a(Console* console, uint8_t value) {
  console->cpu.a = value;
  cpu_set_nz(&console->cpu, value);
}

// Clears work RAM offsets [begin, end) without the bus; each 256-byte page
// that changes gets its write counter bumped so that compiled code made from
// it is checked again.
void clear_work_ram(Console* console, uint32_t begin, uint32_t end) {
  for (uint32_t page = begin; page < end; page += 256) {
    bool changed = false;
    for (uint32_t i = page; i < page + 256 && i < end; ++i) {
      changed |= console->work_ram[i] != 0;
      console->work_ram[i] = 0;
    }
    if (changed) console->page_write_count[console_work_ram_page(static_cast<int>(page))] += 1;
  }
}

// The failing block's step is reported once per console (sharing the marker
// of the missing-routine report); the machine then parks with the game stopped.
void sbios_boot_failed(Console* console) {
  BiosRoutineMap* map = console->sbios_table;
  if (map && map->first_missing_pc == 0) {
    map->first_missing_pc = kBootEntry;
    std::fprintf(stderr, "Synthetic BIOS: the disc failed to initialize (step $%04X)\n", console->cpu.pc);
  }
  sbios_spend(console, 100);
  console->cpu.pc = kBootPark;
}

// cd_toc's arguments: the type, and the result buffer $2256.
void toc_request(Console* console, uint8_t type) {
  sbios_write_charged(console, kBiosArgs, type);
  sbios_write_charged(console, kBiosArgs + 2, static_cast<uint8_t>(kBiosCdResult & 0xFF));
  sbios_write_charged(console, kBiosArgs + 3, static_cast<uint8_t>(kBiosCdResult >> 8));
}

// $09 -> $10: the track numbers of the table of contents are BCD.
uint8_t bcd_next(uint8_t track) {
  return (track & 0x0F) == 9 ? static_cast<uint8_t>((track & 0xF0) + 0x10) : static_cast<uint8_t>(track + 1);
}

}  // namespace

void boot(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->p = static_cast<uint8_t>((cpu->p & ~kFlagD) | kFlagI);
  cpu->speed = 1;
  cpu->mpr_latch = 0x84;
  cpu->s = 0xFF;
  const uint8_t mpr[7] = {0xFF, 0xF8, 0x80, 0x81, 0x82, 0x83, 0x84};
  for (int i = 0; i < 7; ++i) cpu->mpr[i] = mpr[i];

  clear_work_ram(console, 0x0000, 0x0100);
  clear_work_ram(console, 0x0200, 0x2000);

  sbios_write_charged(console, kBiosSoftResetVector, static_cast<uint8_t>(kBootEntry & 0xFF));
  sbios_write_charged(console, kBiosSoftResetVector + 1, static_cast<uint8_t>(kBootEntry >> 8));
  sbios_write_charged(console, kBiosPsgStatus, 0x80);
  for (uint16_t i = 0; i < 12; i += 2) {
    sbios_write_charged(console, static_cast<uint16_t>(kBiosUserVectors + i), static_cast<uint8_t>(kBiosNmiReturn & 0xFF));
    sbios_write_charged(console, static_cast<uint16_t>(kBiosUserVectors + i + 1), static_cast<uint8_t>(kBiosNmiReturn >> 8));
  }

  // CD interface: interrupts off, fade off, ADPCM reset, its DMA off.
  sbios_write_charged(console, kIoCdIrqEnable, 0);
  sbios_write_charged(console, kIoCdFader, 0);
  sbios_write_charged(console, kIoAdControl, 0x80);
  sbios_write_charged(console, kIoAdControl, 0);
  sbios_write_charged(console, kIoAdDma, 0);
  load_a(console, 0x6F);
  sbios_tsb_trb(console, kIoCdIrqEnable, 0);
  sbios_write_charged(console, kIoAdRate, 0);

  // Sound, timer, interrupt and pad ports.
  const uint16_t ports[] = {kIoPsgSelect, kIoPsgMainBalance, kIoTimerReload, kIoTimerControl,
                            kIoIrqStatus,  kIoJoypad,         kIoIrqDisable};
  for (uint16_t port : ports) sbios_write_charged(console, port, 0);

  sbios_write_charged(console, kBiosMwr, 0x10);
  sbios_write_charged(console, kBiosSatbAddress, 0x00);
  sbios_write_charged(console, kBiosSatbAddress + 1, 0x10);
  sbios_write_charged(console, kBiosPadMask, 0x1F);

  // VRAM words $0000-$0FFF become $0200.
  sbios_write_charged(console, kIoVdcSelect, 0);
  sbios_write_charged(console, kIoVdcDataLow, 0);
  sbios_write_charged(console, kIoVdcDataHigh, 0);
  sbios_write_charged(console, kIoVdcSelect, 2);
  for (int i = 0; i < 4096; ++i) {
    sbios_write_charged(console, kIoVdcDataLow, 0x00);
    sbios_write_charged(console, kIoVdcDataHigh, 0x02);
  }
  sbios_spend(console, 200);
  sbios_jsr(console, kScsiReset, 0xFE90);
}

void boot_fe90(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->a = 0x00;
  cpu->x = 0x20;
  cpu->y = 0x1E;
  cpu_set_nz(cpu, cpu->y);
  sbios_spend(console, 10);
  sbios_jsr(console, kExScrmod, 0xFE91);
}

void boot_fe91(Console* console) {
  load_a(console, 0x00);
  sbios_spend(console, 10);
  sbios_jsr(console, kExScrsiz, 0xFE92);
}

void boot_fe92(Console* console) {
  sbios_spend(console, 10);
  sbios_jsr(console, kExSatclr, 0xFE93);
}

void boot_fe93(Console* console) {
  sbios_spend(console, 10);
  sbios_jsr(console, kExSprdma, 0xFE94);
}

void boot_fe94(Console* console) {
  // Interrupts on before the vertical-blank interrupt is enabled: from here
  // the video interrupt handler runs between the blocks.
  console->cpu.p &= static_cast<uint8_t>(~kFlagI);
  sbios_spend(console, 10);
  sbios_jsr(console, kExIrqon, 0xFE95);
}

void boot_fe95(Console* console) {
  toc_request(console, 0);
  sbios_spend(console, 30);
  sbios_jsr(console, kCdToc, 0xFE96);
}

void boot_fe96(Console* console) {
  if (console->cpu.a != 0) {
    sbios_boot_failed(console);
    return;
  }
  sbios_write_charged(console, kBiosCdTrackRange, sbios_read_charged(console, kBiosCdResult));
  sbios_write_charged(console, kBiosCdTrackRange + 1, sbios_read_charged(console, kBiosCdResult + 1));
  toc_request(console, 1);
  sbios_spend(console, 50);
  sbios_jsr(console, kCdToc, 0xFE97);
}

void boot_fe97(Console* console) {
  if (console->cpu.a != 0) {
    sbios_boot_failed(console);
    return;
  }
  for (uint16_t i = 0; i < 3; ++i)
    sbios_write_charged(console, static_cast<uint16_t>(kBiosCdLeadOut + i),
                  sbios_read_charged(console, static_cast<uint16_t>(kBiosCdResult + i)));
  sbios_write_charged(console, kBiosCdTrack, sbios_read_charged(console, kBiosCdTrackRange));
  sbios_spend(console, 50);
  console->cpu.pc = 0xFE98;
}

void boot_track(Console* console) {
  sbios_write_charged(console, kBiosArgs + 1, sbios_read_charged(console, kBiosCdTrack));
  toc_request(console, 2);
  sbios_spend(console, 40);
  sbios_jsr(console, kCdToc, 0xFE99);
}

void boot_track_fe99(Console* console) {
  if (console->cpu.a != 0) {
    sbios_boot_failed(console);
    return;
  }
  if (sbios_read_charged(console, kBiosCdResult + 3) & 0x04) {
    // A data track: both bases at its first sector, then two sectors from
    // sector 0 of the base to $2800.
    sbios_msf_to_lba(console);
    for (uint16_t i = 0; i < 3; ++i) {
      const uint8_t byte = sbios_read_charged(console, static_cast<uint16_t>(kBiosArgs + i));
      sbios_write_charged(console, static_cast<uint16_t>(kBiosCdBases + i), byte);
      sbios_write_charged(console, static_cast<uint16_t>(kBiosCdBases + 3 + i), byte);
    }
    sbios_write_charged(console, kBiosArgs + 4, 0);
    sbios_write_charged(console, kBiosArgs + 5, 0);
    sbios_write_charged(console, kBiosArgs + 6, 0);
    sbios_write_charged(console, kBiosArgs + 2, static_cast<uint8_t>(kBootLoad & 0xFF));
    sbios_write_charged(console, kBiosArgs + 3, static_cast<uint8_t>(kBootLoad >> 8));
    sbios_write_charged(console, kBiosArgs + 7, 1);  // destination: memory, by sector count
    sbios_write_charged(console, kBiosArgs + 0, 2);
    sbios_write_charged(console, kBiosArgs + 1, 0);
    sbios_spend(console, 600);
    sbios_jsr(console, kCdRead, 0xFE9A);
    return;
  }
  const uint8_t next = bcd_next(sbios_read_charged(console, kBiosCdTrack));
  if (sbios_read_charged(console, kBiosCdTrackRange + 1) >= next) {
    sbios_write_charged(console, kBiosCdTrack, next);
    sbios_spend(console, 30);
    console->cpu.pc = 0xFE98;
    return;
  }
  // No data track on the disc.
  sbios_boot_failed(console);
}

void boot_track_fe9a(Console* console) {
  CpuState* cpu = &console->cpu;
  if (cpu->a != 0) {
    sbios_boot_failed(console);
    return;
  }
  // The second sector carries the end of ROM bank $1F, which the game maps at
  // MPR6; a smaller image has no such bank.
  if (console->rom && console->rom_size >= static_cast<uint64_t>(kBiosRomSize)) {
    for (uint32_t i = 0; i < kRomPatchSize; ++i)
      console->rom[kRomPatchOffset + i] = console->work_ram[(kRomPatchSource + i) & 0x1FFF];
  }
  cpu->mpr[6] = 0x1F;
  cpu->mpr_latch = 0x1F;
  sbios_spend(console, 40);
  sbios_jsr(console, kGameBootCode, 0xFE9B);
}

void boot_track_fe9b(Console* console) { sbios_boot_failed(console); }

void boot_track_fe9f(Console* console) { sbios_spend(console, 100); }
