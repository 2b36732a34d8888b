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
  // The 26 bytes around the PC, straight from CD RAM bank $80 ((PC - 10 ..
  // PC + 15) & $1FFF: the window's bank is $80).
  const uint32_t first = static_cast<uint32_t>(pc + printer->start) & 0x1FFF;
  if (!hook_cd_ram_matches(console->cd_unit, first, printer)) return;
  // Written only when not 0, so the page's write count moves only then.
  const uint32_t phys = kWorkRamBank << 13 | ((kGameRamTextWait + console->cpu.x) & 0x1FFF);
  if (bus_read(console, phys) != 0) bus_write(console, phys, 0);
}
