// Calls of the backup RAM routines on a set-up console, with the game's
// buffers in work RAM: the name at $2500, the data to write at $2600, the
// destination of reads and file listings at $3000.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bios/work_ram.h"
#include "console/cd_unit.h"
#include "tests/bios/bios_rig.h"

constexpr uint16_t kBramRigName = 0x2500;
constexpr uint16_t kBramRigData = 0x2600;
constexpr uint16_t kBramRigOut = 0x3000;
constexpr uint16_t kBramRigOutBytes = 0x800;
constexpr uint8_t kBramRigUntouched = 0xEE;  // the destination before a read

struct BramRig {
  BiosConsoleRig rig;

  BramRig() {
    if (!rig.ready()) return;
    rig.cpu()->p = 0;
    clear_out();
  }
  bool ready() const { return rig.ready(); }
  std::vector<uint8_t> save() const {
    const uint8_t* s = rig.console->cd_unit->save_ram;
    return std::vector<uint8_t>(s, s + kSaveRamBytes);
  }
  void clear_out() {
    for (uint16_t i = 0; i < kBramRigOutBytes; ++i) rig.ram(static_cast<uint16_t>(kBramRigOut + i)) = kBramRigUntouched;
  }
  // As the game calls: at high speed.
  BiosConsoleCall call(uint16_t entry) {
    rig.cpu()->speed = 1;
    return rig.call(entry);
  }
  void set_name(const std::string& name) {
    for (int i = 0; i < 12; ++i) rig.ram(static_cast<uint16_t>(kBramRigName + i)) = static_cast<uint8_t>(name[i]);
    rig.set_ram_word(kBiosArgs, kBramRigName);
  }
  BiosConsoleCall free_space() { return call(0xE04B); }
  BiosConsoleCall files(uint8_t number) {
    rig.ram(kBiosArgs) = number;
    rig.set_ram_word(kBiosArgs + 2, kBramRigOut);
    return call(0xE057);
  }
  BiosConsoleCall write(const std::string& name, const std::vector<uint8_t>& data, uint16_t offset) {
    set_name(name);
    for (size_t i = 0; i < data.size(); ++i) rig.ram(static_cast<uint16_t>(kBramRigData + i)) = data[i];
    rig.set_ram_word(kBiosArgs + 2, kBramRigData);
    rig.set_ram_word(kBiosArgs + 4, static_cast<uint16_t>(data.size()));
    rig.set_ram_word(kBiosArgs + 6, offset);
    return call(0xE051);
  }
  BiosConsoleCall read(const std::string& name, uint16_t offset, uint16_t count, bool set_count = true) {
    clear_out();
    set_name(name);
    rig.set_ram_word(kBiosArgs + 2, kBramRigOut);
    if (set_count) rig.set_ram_word(kBiosArgs + 4, count);
    rig.set_ram_word(kBiosArgs + 6, offset);
    return call(0xE04E);
  }
  // Cycles of the call's body block.
  static uint64_t body_cycles(const BiosConsoleCall& c) {
    for (const BiosConsoleStep& s : c.trace) {
      if (s.pc == 0xF8D4 || s.pc == 0xF8FF || s.pc == 0xF971 || s.pc == 0xFA8E) return s.cycles;
    }
    return 0;
  }
};
