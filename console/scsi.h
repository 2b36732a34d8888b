// The SCSI CD-ROM drive behind the CD interface, modelled at the level of the
// bus: phases, REQ/ACK handshakes, one timed event, seek and sector timing.
#pragma once
#include <cstddef>
#include <cstdint>

struct CdUnit;

// Bus signals in ScsiController.signals. BSY..I/O are driven by the drive,
// ACK and RST by the host.
constexpr uint16_t kScsiBsy = 0x80;
constexpr uint16_t kScsiReq = 0x40;
constexpr uint16_t kScsiMsg = 0x20;
constexpr uint16_t kScsiCd = 0x10;
constexpr uint16_t kScsiIo = 0x08;
constexpr uint16_t kScsiAck = 0x02;
constexpr uint16_t kScsiRst = 0x100;

// ScsiController.phase
constexpr uint32_t kScsiPhaseBusFree = 0;
constexpr uint32_t kScsiPhaseCommand = 3;
constexpr uint32_t kScsiPhaseDataIn = 4;
constexpr uint32_t kScsiPhaseMessageIn = 6;
constexpr uint32_t kScsiPhaseStatus = 7;
constexpr uint32_t kScsiPhaseAudioBusy = 8;

// ScsiController.event
constexpr uint32_t kScsiEventNone = 0;
constexpr uint32_t kScsiEventCommandPhase = 1;
constexpr uint32_t kScsiEventCommandReq = 2;
constexpr uint32_t kScsiEventStatusGood = 3;
constexpr uint32_t kScsiEventDataIn = 4;
constexpr uint32_t kScsiEventMessageIn = 5;
constexpr uint32_t kScsiEventBusFree = 6;
constexpr uint32_t kScsiEventByteReq = 7;

// Bus protocol timings, in master clocks.
constexpr int32_t kScsiSelectClocks = 75000;
constexpr int32_t kScsiSelectBreakClocks = 900000;
constexpr int32_t kScsiCommandByteClocks = 3000;
constexpr int32_t kScsiTestUnitReadyClocks = 450000;
constexpr int32_t kScsiRequestSenseClocks = 451022;
constexpr int32_t kScsiSubqClocks = 3000;
constexpr int32_t kScsiTocClocks = 9000;
constexpr int32_t kScsiReplyByteClocks = 900;
constexpr int32_t kScsiDataDoneClocks = 3000;
constexpr int32_t kScsiStatusByteClocks = 1500;
constexpr int32_t kScsiBusFreeClocks = 1500;
constexpr int32_t kScsiAutoAckClocks = 21;
constexpr int32_t kScsiSectorRetryClocks = 6228409;
constexpr int32_t kCdPrerollClocks = 4810909;

constexpr uint8_t kScsiStatusGood = 0;
constexpr uint8_t kScsiStatusCheckCondition = 2;

struct ScsiController {
  CdUnit* unit;
  uint8_t data_byte;
  uint32_t byte_origin;  // disc byte index + 1 of data_byte for sector data, else 0
  uint32_t buffer_sector;
  uint16_t signals;
  uint32_t phase;
  uint32_t event;
  int32_t event_timer;
  int32_t sector_timer;
  uint32_t next_sector;
  uint32_t sectors_left;
  int32_t ack_timer;
  uint8_t command[16];
  uint32_t command_count;
  uint8_t buffer[2048];
  uint32_t buffer_count;
  uint32_t buffer_index;
  uint32_t changed;
  uint8_t host_byte;
  uint32_t head;
  uint32_t unreadable_reported;  // 1 + the last unreadable sector reported on standard error; 0 none
};

// Clears everything but the back pointer: bus free, no timers.
void cddrive_reset(ScsiController* drive);

void cddrive_update(ScsiController* drive);
void cddrive_timer_event(ScsiController* drive);
void cddrive_next_sector(ScsiController* drive);
void cddrive_enter_status(ScsiController* drive, uint8_t status, uint8_t count);
void cddrive_update_irq(ScsiController* drive);
void cddrive_command(ScsiController* drive);
int cddrive_command_length(uint8_t opcode);

void cddrive_read6(ScsiController* drive);
void cddrive_audio_search(ScsiController* drive);
void cddrive_audio_play(ScsiController* drive);
void cddrive_read_subq(ScsiController* drive);
void cddrive_read_toc(ScsiController* drive);
uint32_t cddrive_audio_address(ScsiController* drive);
uint32_t cddrive_seek_time(uint32_t from, uint32_t to);
// Seek milliseconds to master clocks, rounded down.
uint32_t cddrive_seek_clocks(uint32_t from, uint32_t to);

// Enters a phase: signals = (signals & $FF07) | its pattern; a change is
// recorded unless the drive is already in it.
void cddrive_enter_phase(ScsiController* drive, uint32_t phase);
// Replaces whatever event was pending.
void cddrive_schedule(ScsiController* drive, uint32_t event, int32_t clocks);

// What the interface registers do to the drive.
void cddrive_select(ScsiController* drive);
void cddrive_set_ack(ScsiController* drive, bool on);
void cddrive_set_rst(ScsiController* drive, bool on);
// $1801/$1808 read: the data byte in data-in, message-in and status, else the host's byte.
uint8_t cddrive_bus_byte(const ScsiController* drive);
// $1808 read and ADPCM DMA: ACK held for 21 clocks when REQ is up in data-in.
void cddrive_auto_ack(ScsiController* drive);

// The VUD_CD_LOG line of an executed command, without the trailing newline
// handling of the caller; returns the length written (snprintf's result).
int cddrive_format_command_log(char* out, size_t size, uint64_t master_clock, const uint8_t* command,
                               int length, uint32_t audio_state, uint32_t audio_sector);

// BCD of an 8-bit value, and its decoding (high nibble x 10 + low nibble, in 8 bits).
inline uint8_t cddrive_bcd(uint32_t v) {
  uint8_t b = static_cast<uint8_t>(v);
  return static_cast<uint8_t>(((b / 10) << 4) | (b % 10));
}
inline uint8_t cddrive_from_bcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 15)); }
