// What the CD routine files share: the SCSI entries they call, the status
// check and small flag helpers.
#pragma once
#include <cstdint>

#include "console/console.h"
#include "console/cpu.h"

constexpr uint16_t kScsiReset = 0xE8FA;
constexpr uint16_t kScsiSend = 0xE917;
constexpr uint16_t kScsiStatus = 0xE9DC;
constexpr uint16_t kScsiReadSlow = 0xEA52;
constexpr uint16_t kScsiReadFast = 0xEA90;
constexpr uint16_t kScsiReadVram = 0xEAD5;
constexpr uint16_t kScsiVramSlow = 0xEB2D;
constexpr uint16_t kScsiDrain = 0xEB77;
constexpr uint16_t kCdError = 0xE224;
constexpr uint16_t kCdSense = 0xF06C;
constexpr uint16_t kCdSubq = 0xEFD8;
constexpr uint16_t kCdToc = 0xF00A;

constexpr uint8_t kPhaseDataIn = 0xC8;
constexpr uint8_t kPhaseStatus = 0xD8;
constexpr uint8_t kCdBadRequest = 0x22;

inline void sbios_cd_set_carry(CpuState* cpu, bool on) {
  cpu->p = static_cast<uint8_t>(on ? (cpu->p | kFlagC) : (cpu->p & ~kFlagC));
}

inline bool sbios_cd_carry(const CpuState* cpu) { return (cpu->p & kFlagC) != 0; }

// A = value, N and Z from it (a load).
inline void sbios_cd_load_a(CpuState* cpu, uint8_t value) {
  cpu->a = value;
  cpu_set_nz(cpu, value);
}

// After a read's status: errors go to cd_error with error_return as the
// return; a good status with count bytes still outstanding retries the read
// at $ED0A after retry_spend cycles.
void sbios_cd_check_status(Console* console, uint16_t error_return, int32_t retry_spend);
