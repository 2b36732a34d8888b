// Save images made elsewhere: a wrong magic, damaged lists and pointers, and
// requests past any file. Every call returns in a bounded number of steps
// with the routines' error codes, and nothing outside the save RAM and the
// routines' own bytes changes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bios/work_ram.h"
#include "console/cd_unit.h"
#include "console/cpu_state.h"
#include "tests/bios/backup_ram_rig.h"

namespace {

constexpr int kStepLimit = 100000;  // a call waits out at most two frames

// Two files, "FILE-AAAAAAA" (10 bytes) at $8010 and "FILE-BBBBBBB" (5 bytes) at $802A.
void two_files(BramRig* r) {
  // Lengths count a 16-byte head: 16 + 10 = 26 puts the second entry at $802A, and its 16 + 5 = 21
  // puts the terminator and the next-free pointer at $803F.
  r->write("FILE-AAAAAAA", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0);
  r->write("FILE-BBBBBBB", {11, 12, 13, 14, 15}, 0);
}

// Stores a word low byte first, as the save RAM holds it; at + 1 must lie inside the image.
void set_word(std::vector<uint8_t>* s, size_t at, uint16_t v) {
  (*s)[at] = static_cast<uint8_t>(v);
  (*s)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Replaces the whole save RAM directly, not through bm_write, so the image can hold states the
// routines would refuse; it must be at least kSaveRamBytes long.
void load(BramRig* r, const std::vector<uint8_t>& image) {
  std::memcpy(r->rig.console->cd_unit->save_ram, image.data(), kSaveRamBytes);
}

// The cycle counts show the magic compared from its last byte backwards, 18 cycles per matching
// byte: a bad fourth letter ends at 24, a bad second at 60, a bad first at 78. The lower-case h
// must fail as well.
TEST(BackupRamDamage, WrongMagicRefusesEveryRoutine) {
  const struct {
    const char* magic;
    uint64_t check_cycles;
  } magics[] = {{"HUBX", 24}, {"HXBM", 60}, {"XUBM", 78}, {"hUBM", 78}};
  for (const auto& m : magics) {
    for (uint16_t entry : {0xE04B, 0xE04E, 0xE051, 0xE057}) {
      BramRig r;
      ASSERT_TRUE(r.ready());
      std::vector<uint8_t> image = r.save();
      std::memcpy(image.data(), m.magic, 4);
      load(&r, image);
      // Name, buffer and count are filled in so that the magic is the reason for the refusal.
      r.set_name("FILE-AAAAAAA");
      r.rig.set_ram_word(kBiosArgs + 2, kBramRigOut);
      r.rig.set_ram_word(kBiosArgs + 4, 4);
      const BiosConsoleCall call = r.call(entry);
      SCOPED_TRACE(::testing::Message() << m.magic << " " << std::hex << entry);
      ASSERT_TRUE(call.returned);
      EXPECT_EQ(r.rig.cpu()->a, 0xFF);
      EXPECT_TRUE(r.rig.cpu()->p & kFlagN);
      EXPECT_FALSE(r.rig.cpu()->p & (kFlagZ | kFlagI));
      EXPECT_EQ(r.rig.cpu()->s, 0xFF);
      EXPECT_EQ(r.save(), image);
      EXPECT_EQ(r.rig.console->cd_unit->save_unlocked, 0u);
      EXPECT_EQ(BramRig::body_cycles(call), 0u);  // no body ran
      // Entry, unlock, header check and close make four blocks, so index 2 is the check and the
      // last step is the refusal's own exit.
      ASSERT_GE(call.trace.size(), 4u);
      EXPECT_EQ(call.trace[2].pc, 0xFC4D);
      EXPECT_EQ(call.trace[2].cycles, m.check_cycles);
      EXPECT_EQ(call.trace.back().pc, 0xFC5D);
      EXPECT_EQ(call.trace.back().cycles, 17u);
    }
  }
}

struct DamageCase {
  const char* what;
  void (*damage)(std::vector<uint8_t>* image);
  uint8_t files_found;  // $20F8 after asking for file 200
  // Comes from the two header pointers, not from the list: $8800 - $803F = 1985, less 16 for a new
  // head and 2 for the terminator, gives 1967. Damaged lengths therefore leave it unchanged.
  uint16_t free_bytes;  // bm_free
};

const DamageCase kDamage[] = {
    {"length below 16", [](std::vector<uint8_t>* s) { set_word(s, 0x10, 8); }, 0, 1967},
    {"length wrapping back", [](std::vector<uint8_t>* s) { set_word(s, 0x2A, 0xFFF0); }, 1, 1967},
    {"length past the end", [](std::vector<uint8_t>* s) { set_word(s, 0x2A, 0x7F0); }, 1, 1967},
    {"no terminator",
     [](std::vector<uint8_t>* s) {
       // Heads of 16 bytes fill the area up to $8800. The 127th, at offset 0x7F0, leaves no room
       // for a terminator word, and the expected count stops at 126.
       for (size_t e = 0x10; e + 1 < 0x800; e += 16) set_word(s, e, 16);
       set_word(s, 6, 0x8800);
     },
     126, 0},
    {"end pointer past the save RAM", [](std::vector<uint8_t>* s) { set_word(s, 4, 0x9000); }, 2, 1967},
    {"end pointer wrapped", [](std::vector<uint8_t>* s) { set_word(s, 4, 0x0100); }, 0, 0},
    {"next-free pointer below the entries", [](std::vector<uint8_t>* s) { set_word(s, 6, 0x1000); }, 2, 0},
    {"next-free pointer not at the terminator", [](std::vector<uint8_t>* s) { set_word(s, 6, 0x8030); }, 2, 1982},
};

TEST(BackupRamDamage, DamagedListsEndBoundedWithTheErrorCodes) {
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.what);
    BramRig r;
    ASSERT_TRUE(r.ready());
    two_files(&r);
    std::vector<uint8_t> image = r.save();
    c.damage(&image);
    load(&r, image);

    // No list here holds 200 files, so the walk runs until the list ends or breaks, and $20F8 then
    // gives the number of good entries passed.
    BiosConsoleCall call = r.files(200);
    ASSERT_TRUE(call.returned);
    EXPECT_EQ(r.rig.cpu()->a, 1);
    EXPECT_EQ(r.rig.ram(kBiosArgs), c.files_found);

    call = r.free_space();
    ASSERT_TRUE(call.returned);
    EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), c.free_bytes);

    // A write is refused unless the list is sound; a sound one still takes it.
    call = r.write("FILE-CCCCCCC", {1, 2, 3}, 0);
    ASSERT_TRUE(call.returned);
    // Both halves are needed: a broken length still gives 1967 free bytes, and a next-free pointer
    // of $8030 still finds two files but gives 1982. Only the end pointer of $9000 passes, being
    // cut to $8800.
    const bool sound = c.files_found == 2 && c.free_bytes == 1967;
    EXPECT_EQ(r.rig.cpu()->a, sound ? 0 : 1);
    if (!sound) {
      EXPECT_EQ(r.save(), image);
    }
    call = r.read("FILE-BBBBBBB", 0, 5);
    ASSERT_TRUE(call.returned);
    // Reading depends on the walk alone, so the second file is still found when just the next-free
    // pointer is wrong.
    EXPECT_EQ(r.rig.cpu()->a, c.files_found == 2 ? 0 : 1);
  }
}

TEST(BackupRamDamage, EndPointerPastTheSaveRamCountsOnlyItsBytes) {
  for (const uint16_t size : {uint16_t{2015}, uint16_t{2014}}) {
    BramRig r;
    ASSERT_TRUE(r.ready());
    std::vector<uint8_t> image = r.save();
    // Taken as it stands, $9000 would give 4080 - 18 = 4062 free bytes; the real end at $8800
    // gives 2032 - 18 = 2014.
    set_word(&image, 4, 0x9000);
    load(&r, image);
    r.free_space();
    EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), 2014);
    r.write("SIZED-FILE-1", std::vector<uint8_t>(size, 7), 0);
    EXPECT_EQ(r.rig.cpu()->a, size == 2014 ? 0 : 1) << size;
  }
  BramRig r;
  ASSERT_TRUE(r.ready());
  r.write("SIZED-FILE-1", std::vector<uint8_t>(2014, 7), 0);
  // Only 14 of the 100 bytes asked for lie between offset 2000 and the end of the data.
  r.read("SIZED-FILE-1", 2000, 100);
  EXPECT_EQ(r.rig.cpu()->a, 0);
  EXPECT_EQ(r.rig.ram_word(kBiosArgs + 4), 14);
}

TEST(BackupRamDamage, RequestsBeyond32KiBAreRefusedNotWrapped) {
  BramRig r;
  ASSERT_TRUE(r.ready());
  two_files(&r);
  const std::vector<uint8_t> image = r.save();
  // offset + count + 16 - length looks negative in 16 bits: it is far past the file.
  const std::vector<uint8_t> before(r.rig.console->work_ram, r.rig.console->work_ram + 0x2000);
  // The sum is 0x8000 + 16 + 16 - 26 = 0x8006, negative if taken as signed; a routine testing the
  // sign would treat the write as inside the file.
  r.write("FILE-AAAAAAA", std::vector<uint8_t>(16, 0x99), 0x8000);
  EXPECT_EQ(r.rig.cpu()->a, 1);
  EXPECT_EQ(r.save(), image);
  // Compares $2200-$22B2, the bytes between the stack page and the counter and MPR save.
  EXPECT_EQ(0, std::memcmp(before.data() + 0x100 + 0x100, r.rig.console->work_ram + 0x200, 0xB3));
}

// What a call may change in work RAM: the argument and scratch bytes, the
// stack, the counter and MPR save, and the destination buffer.
bool may_change(uint16_t offset) {
  const uint16_t a = static_cast<uint16_t>(0x2000 + offset);
  return (a >= 0x20EC && a <= 0x20FF) || (a >= 0x2100 && a <= 0x21FF) || (a >= 0x22B3 && a <= 0x22BD) ||
         (a >= kBramRigOut && a < kBramRigOut + kBramRigOutBytes);
}

TEST(BackupRamDamage, RandomImagesNeverHangOrWriteOutsideTheSaveRam) {
  // The fixed seed makes a failing image and call number reproducible.
  std::mt19937 rng(20240611);
  auto byte = [&] { return static_cast<uint8_t>(rng() & 0xFF); };
  auto word = [&](uint32_t lo, uint32_t hi) { return static_cast<uint16_t>(lo + rng() % (hi - lo + 1)); };
  for (int image_no = 0; image_no < 150; ++image_no) {
    BramRig r;
    ASSERT_TRUE(r.ready());
    std::vector<uint8_t> image(kSaveRamBytes);
    // Plausible lists with random lengths, or plain noise; mostly a valid magic.
    if (image_no % 2 == 0) {
      for (uint8_t& b : image) b = byte();
    } else {
      size_t e = 0x10;
      // A length of 0 leaves e in place, so the one-in-eight chance of stopping is what guarantees
      // an end. Lengths of 12 to 15 are too short for a head, on purpose.
      while (e + 1 < kSaveRamBytes && rng() % 8 != 0) {
        const uint16_t length = rng() % 4 == 0 ? word(0, 0xFFFF) : word(12, 300);
        set_word(&image, e, length);
        for (size_t i = 2; i < length && e + i < kSaveRamBytes; ++i) image[e + i] = byte();
        e += length;
      }
      // A last length that runs past the save RAM leaves the list without a terminator.
      if (e + 1 < kSaveRamBytes) set_word(&image, e, 0);
    }
    if (image_no % 5 != 4) std::memcpy(image.data(), "HUBM", 4);
    set_word(&image, 4, rng() % 2 ? 0x8800 : word(0, 0xFFFF));
    set_word(&image, 6, rng() % 2 ? word(0x8010, 0x8800) : word(0, 0xFFFF));
    load(&r, image);
    // Names that may match what the noise holds.
    for (uint16_t i = 0; i < 12; ++i) r.rig.ram(static_cast<uint16_t>(kBramRigName + i)) = image[0x14 + i];
    // The four calls share one console, so later ones also meet whatever earlier writes left
    // behind.
    for (int call_no = 0; call_no < 4; ++call_no) {
      const uint16_t entries[] = {0xE04B, 0xE04E, 0xE051, 0xE057};
      const uint16_t entry = entries[rng() % 4];
      r.rig.set_ram_word(kBiosArgs, kBramRigName);
      r.rig.set_ram_word(kBiosArgs + 2, entry == 0xE051 ? kBramRigData : kBramRigOut);
      r.rig.set_ram_word(kBiosArgs + 4, rng() % 2 ? word(0, 64) : word(0, 0xFFFF));
      r.rig.set_ram_word(kBiosArgs + 6, rng() % 2 ? word(0, 64) : word(0, 0xFFFF));
      // bm_files takes its file number from the low byte of the name pointer, which would
      // otherwise be 0x00 from $2500 each time.
      if (entry == 0xE057) r.rig.ram(kBiosArgs) = byte();
      // Taken after the arguments are set, so that only the routine's own changes count as
      // differences.
      const std::vector<uint8_t> ram(r.rig.console->work_ram, r.rig.console->work_ram + 0x2000);
      const std::vector<uint8_t> cd(r.rig.console->cd_unit->cd_ram, r.rig.console->cd_unit->cd_ram + kCdRamBytes);
      // BramRig::call sets high speed but takes no step limit, so the rig is called directly and
      // the speed set here.
      r.rig.cpu()->speed = 1;
      const BiosConsoleCall call = r.rig.call(entry, kStepLimit);
      SCOPED_TRACE(::testing::Message() << "image " << image_no << " call " << call_no << " entry " << std::hex
                                        << entry);
      ASSERT_TRUE(call.returned);
      EXPECT_EQ(r.rig.cpu()->s, 0xFF);
      EXPECT_EQ(r.rig.console->cd_unit->save_unlocked, 0u);
      for (uint16_t i = 0; i < 0x2000; ++i) {
        if (!may_change(i)) {
          ASSERT_EQ(r.rig.console->work_ram[i], ram[i]) << std::hex << (0x2000 + i);
        }
      }
      EXPECT_EQ(0, std::memcmp(cd.data(), r.rig.console->cd_unit->cd_ram, kCdRamBytes));
      const uint8_t a = r.rig.cpu()->a;
      EXPECT_TRUE(a == 0 || a == 1 || a == 2 || a == 0xFF) << int(a);
      // A read copies no more than it reports.
      if (entry == 0xE04E && a != 0xFF && a != 1) {
        const uint16_t copied = r.rig.ram_word(kBiosArgs + 4);
        ASSERT_LE(copied, kBramRigOutBytes);
      }
    }
  }
}

}  // namespace
