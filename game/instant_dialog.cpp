#include "game/instant_dialog.h"

#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "game/game_ram.h"
#include "game/hook_dispatch.h"

namespace {

constexpr uint8_t kBankCdRam = 0x80;
constexpr uint32_t kWorkRamBank = 0xF8;

const GuestHook* printer = nullptr;

// The 26 bytes around the PC, straight from CD RAM bank $80.
bool printer_matches(const CdUnit* cd, uint16_t pc) {
  for (uint32_t i = 0; i < printer->length; ++i) {
    if (i < 32 && (printer->skip_mask >> i) & 1) continue;
    const uint32_t offset = static_cast<uint32_t>(pc + printer->start + static_cast<int32_t>(i)) & 0x1FFF;
    if (cd->cd_ram[offset] != printer->bytes[i]) return false;
  }
  return true;
}

}  // namespace

void instant_dialog_install(const GameData* data) {
  printer = hook_family_entry(data, kFeatureInstantDialog, kDialogHookPrinter);
}

bool hook_instant_dialog_available() { return printer != nullptr; }

void hook_instant_dialog(Console* console, int phase) {
  (void)phase;
  const uint16_t pc = console->cpu.pc;
  if (pc != 0x58D6 && pc != 0x5BD0 && pc != 0x5BD5) return;
  if (printer == nullptr || console->cpu.mpr[2] != kBankCdRam || console->cd_unit == nullptr) return;
  if (!printer_matches(console->cd_unit, pc)) return;
  // Written only when not 0, so the page's write count moves only then.
  const uint32_t phys = kWorkRamBank << 13 | ((kGameRamTextWait + console->cpu.x) & 0x1FFF);
  if (bus_read(console, phys) != 0) bus_write(console, phys, 0);
}
