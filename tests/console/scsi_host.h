// A CD unit on a bare console, a small disc made in memory, and a host that
// drives the SCSI bus through the interface registers clock by clock, noting
// every change of $1800.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/disc_image.h"
#include "tests/support/disc_fixture.h"

// One MODE1/2048 data track; extra_bytes > 0 adds a partial last sector, as a
// truncated BIN file has.
inline DiscFixtureDesc data_disc(uint32_t sectors, uint32_t extra_bytes = 0) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, sectors));
  desc.extra_bytes = extra_bytes;
  return desc;
}

struct CdRig {
  std::unique_ptr<Console> console = std::make_unique<Console>();
  std::unique_ptr<DiscImage> disc = std::make_unique<DiscImage>();
  std::unique_ptr<CdUnit> unit = std::make_unique<CdUnit>();
  std::vector<std::pair<uint64_t, uint8_t>> log;  // (master clock, $1800) at each change
  uint8_t last_status = 0;
  uint8_t mask = 0;  // interrupt mask kept in every $1802 write of the host

  DiscFixture fixture;

  explicit CdRig(const DiscFixtureDesc& desc = data_disc(8)) {
    EXPECT_TRUE(disc_fixture_write(desc, &fixture));
    EXPECT_EQ(cue_parse(disc.get(), fixture.cue_path.c_str()), 0) << disc->error;
    start();
  }
  ~CdRig() { disc_close(disc.get()); }

  void start() {
    cdunit_prepare(unit.get(), disc.get(), console.get());
    cdunit_reset(unit.get());
  }

  uint64_t now() const { return console->master_clock; }
  uint8_t signals() const { return static_cast<uint8_t>(unit->scsi.signals & 0xF8); }
  uint8_t read(uint32_t reg) { return cdunit_read_reg(unit.get(), reg); }
  void write(uint32_t reg, uint8_t v) {
    cdunit_write_reg(unit.get(), reg, v);
    note();
  }

  void note() {
    uint8_t s = signals();
    if (s != last_status) {
      log.emplace_back(now(), s);
      last_status = s;
    }
  }

  void step() {
    console->master_clock += 1;
    cdunit_advance(unit.get(), 1);
    note();
  }

  // Steps until $1800 satisfies (value & mask) == want; the clocks it took, or -1 past the limit.
  int64_t wait(uint8_t mask, uint8_t want, uint64_t limit = 100000000) {
    uint64_t begin = now();
    while ((signals() & mask) != want) {
      if (now() - begin >= limit) return -1;
      step();
    }
    return static_cast<int64_t>(now() - begin);
  }

  // Select and send a command as a BIOS would: REQ, byte, ACK, wait for REQ to drop, release.
  // Returns the clock at which the last byte's ACK was released.
  uint64_t send_command(const std::vector<uint8_t>& bytes) {
    write(0x1800, 0x81);
    uint64_t release = 0;
    for (uint8_t b : bytes) {
      EXPECT_GE(wait(0xF8, 0xD0), 0) << "no REQ for a command byte";
      write(0x1801, b);
      write(0x1802, 0x80 | mask);
      EXPECT_GE(wait(0x40, 0x00), 0);
      write(0x1802, mask);
      release = now();
    }
    return release;
  }

  // Takes one byte in the current phase with the manual handshake.
  uint8_t take_byte() {
    uint8_t v = read(0x1801);
    write(0x1802, 0x80 | mask);
    wait(0x40, 0x00);
    write(0x1802, mask);
    return v;
  }

  // Waits for the status phase, takes status and message; returns the status, or -1.
  int finish(uint64_t limit = 100000000) {
    if (wait(0xF8, 0xD8, limit) < 0) return -1;
    int status = take_byte();
    if (wait(0xF8, 0xF8, 10000) < 0) return -1;
    take_byte();
    if (wait(0xF8, 0x00, 10000) < 0) return -1;
    return status;
  }

  // Takes the reply bytes of a short reply (data-in with the manual handshake).
  std::vector<uint8_t> take_reply(size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
      if (wait(0xF8, 0xC8, 100000) < 0) break;
      out.push_back(take_byte());
    }
    return out;
  }
};
