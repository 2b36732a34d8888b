// The drive's command phase and its eight commands, with the seek model.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/disc_image.h"
#include "console/scsi.h"

namespace {

// A band of disc addresses, first to last inclusive, over which the seek model takes
// sectors_per_track as constant. The rows of the table follow each other without gaps, from sector
// 0 to 333012.
struct SeekZone {
  int32_t sectors_per_track;
  int32_t first;
  int32_t last;
  int32_t zero;
  double revolution_ms;
};

// Row k holds 10 + k sectors per track.
constexpr SeekZone seek_zone_table[14] = {
    {10, 0, 12572, 0, 133.47},           {11, 12573, 30244, 0, 146.82},
    {12, 30245, 49523, 0, 160.17},       {13, 49524, 70408, 0, 173.51},
    {14, 70409, 92900, 0, 186.86},       {15, 92901, 116998, 0, 200.21},
    {16, 116999, 142703, 0, 213.56},     {17, 142704, 170014, 0, 226.90},
    {18, 170015, 198932, 0, 240.25},     {19, 198933, 229456, 0, 253.60},
    {20, 229457, 261587, 0, 266.95},     {21, 261588, 295324, 0, 280.29},
    {22, 295325, 330668, 0, 293.64},     {23, 330669, 333012, 0, 306.99},
};

int seek_zone(int64_t lba) {
  for (int k = 0; k < 14; ++k) {
    if (lba >= seek_zone_table[k].first && lba <= seek_zone_table[k].last) return k;
  }
  // An address above 333012 matches no row and is treated as lying in row 0.
  return 0;
}

uint32_t total_sectors(const ScsiController* drive) { return drive->unit->disc->total_sectors; }

uint32_t clamp_to_disc(const ScsiController* drive, uint32_t lba) {
  uint32_t total = total_sectors(drive);
  // An address past the end becomes the last sector; a disc of zero sectors gives 0, so total - 1
  // never wraps.
  return lba < total ? lba : (total ? total - 1 : 0);
}

// First track whose first..last sectors hold the address (pregaps do not count), or -1.
int track_holding(const DiscImage* disc, uint32_t lba) {
  // Bounding the count keeps the scan within the first 99 entries and makes a negative count mean
  // no tracks.
  int count = disc->track_count < 0 ? 0 : (disc->track_count > 99 ? 99 : disc->track_count);
  for (int i = 0; i < count; ++i) {
    if (disc->tracks[i].first_sector <= lba && lba <= disc->tracks[i].last_sector) return i;
  }
  return -1;
}

// Writes minute, second and frame as three BCD bytes, 75 frames to the second. Nothing is added
// here, so callers wanting absolute disc time pass lba + 150: sector 0 then gives 00 02 00.
void put_msf(uint8_t* out, uint32_t lba) {
  out[0] = cddrive_bcd((lba / 75) / 60);
  out[1] = cddrive_bcd((lba / 75) % 60);
  out[2] = cddrive_bcd(lba % 75);
}

// Leaves start_delay, current and end as they are; a caller that must also cancel a pending start
// delay clears it itself, as cddrive_read6 does.
void stop_player(CddaPlayer* player, uint32_t state) {
  player->preroll = 0;
  player->cut = 0;
  player->read_ahead = 0;
  player->state = state;
}

// Queues the first count bytes of buffer as a data-in reply. The data-in event replaces whatever
// event was pending, so a command may queue one reply only.
void set_reply(ScsiController* drive, uint32_t count, int32_t delay) {
  drive->buffer_count = count;
  drive->buffer_index = 0;
  cddrive_schedule(drive, kScsiEventDataIn, delay);
}

// Only the presence of the variable counts: setting it to 0 turns the log on too.
bool command_log_enabled() {
  // Looked up at the first executed command and kept for the whole run.
  static const bool enabled = std::getenv("VUD_CD_LOG") != nullptr;
  return enabled;
}

}  // namespace

// The length includes the opcode byte. 0 marks an unknown opcode, which cddrive_command answers
// with status instead of collecting more bytes.
int cddrive_command_length(uint8_t opcode) {
  switch (opcode) {
    case 0x00:
    case 0x03:
    case 0x08:
      return 6;
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDD:
    case 0xDE:
      return 10;
    default:
      return 0;
  }
}

// Estimates the tracks crossed, then turns them into milliseconds by a stepped curve. From 0 to
// 20000 the target is in row 1: (20000 - 12573) / 11 = 675 tracks there, 12572 / 10 = 1257 in row
// 0, 1932 together, so 1288 * 16.66 / 195 + 800 gives 910 ms.
uint32_t cddrive_seek_time(uint32_t from_lba, uint32_t to_lba) {
  int64_t from = from_lba;
  int64_t to = to_lba;
  int zf = seek_zone(from);
  int zt = seek_zone(to);
  int64_t d = to > from ? to - from : from - to;
  const SeekZone& f = seek_zone_table[zf];
  const SeekZone& t = seek_zone_table[zt];
  double tracks;
  if (zt == zf) {
    tracks = static_cast<double>(d / t.sectors_per_track);
  } else if (zt > zf) {
    // Across bands, add the tracks from the target band's near edge, those left in the starting
    // band, and 1606.48 for each whole band between. The integer divisions drop partial tracks.
    tracks = static_cast<double>((to - t.first) / t.sectors_per_track) +
             static_cast<double>((f.last - from) / f.sectors_per_track) + (zt - zf - 1) * 1606.48;
  } else {
    tracks = static_cast<double>((from - f.first) / f.sectors_per_track) +
             static_cast<double>((t.last - to) / t.sectors_per_track) + (zf - zt - 1) * 1606.48;
  }
  // The half revolution added below is that of the target's band, wherever the seek started.
  double r = t.revolution_ms;
  double ms;
  // Very short moves are judged by sector distance, before tracks: staying put or moving one
  // sector still costs 150 ms.
  if (d < 2) {
    ms = 150;
  } else if (d < 5) {
    ms = r * 0.5 + 150;
  } else if (tracks <= 80) {
    ms = r * 0.5 + 300;
  } else if (tracks <= 160) {
    ms = r * 0.5 + 366;
  } else if (tracks <= 644) {
    ms = (tracks - 161) * 16.66 / 80 + r * 0.5 + 366;
  } else {
    ms = (tracks - 644) * 16.66 / 195 + 800;
  }
  return static_cast<uint32_t>(ms);
}

uint32_t cddrive_seek_clocks(uint32_t from, uint32_t to) {
  uint32_t micros = cddrive_seek_time(from, to) * 1000u;
  // The product needs 64 bits: 910 ms is 910000 microseconds, and times 21477273 that is about
  // 1.95e13 before the division brings it to 19544318 clocks.
  uint64_t clocks = static_cast<uint64_t>(micros) * 21477273ull / 1000000ull;
  // Only absurd distances (far beyond a real disc) come near this; keep the
  // drive's signed timers positive so that the sector still comes.
  constexpr uint64_t kMax = 0x7FFFFFFFull - kSectorClocks;
  return static_cast<uint32_t>(clocks < kMax ? clocks : kMax);
}

int cddrive_format_command_log(char* out, size_t size, uint64_t master_clock, const uint8_t* command, int length,
                               uint32_t audio_state, uint32_t audio_sector) {
  int n = std::snprintf(out, size, "[%.2f s] SCSI", cdunit_log_seconds(master_clock));
  // The test of n against size comes before each append, because size - n would wrap once the text
  // has been truncated. A result of size or more therefore means a cut line.
  for (int i = 0; i < length && n >= 0 && static_cast<size_t>(n) < size; ++i) {
    n += std::snprintf(out + n, size - static_cast<size_t>(n), " %02X", command[i]);
  }
  if (n >= 0 && static_cast<size_t>(n) < size) {
    n += std::snprintf(out + n, size - static_cast<size_t>(n), "  (audio: state %d, sector %u)\n",
                       static_cast<int>(audio_state), audio_sector);
  }
  return n;
}

void cddrive_read6(ScsiController* drive) {
  const uint8_t* c = drive->command;
  // The address has 21 bits; the top three bits of c[1] are dropped. Bytes 01 02 03 give 65536 +
  // 512 + 3 = 66051.
  uint32_t lba = static_cast<uint32_t>(c[1] & 0x1F) << 16 | static_cast<uint32_t>(c[2]) << 8 | c[3];
  // A count byte of 0 asks for 256 sectors.
  uint32_t count = c[4] ? c[4] : 256;
  // Only the start address is checked, and a start beyond the disc ends with good status and no
  // data, leaving the audio player untouched.
  if (lba >= total_sectors(drive)) {
    cddrive_enter_status(drive, kScsiStatusGood, 1);
    return;
  }
  // The first sector is due after the seek plus one sector time. The cap in cddrive_seek_clocks
  // leaves room for that addition in a signed 32-bit timer.
  drive->sector_timer = static_cast<int32_t>(cddrive_seek_clocks(drive->head, lba) + kSectorClocks);
  drive->next_sector = lba;
  drive->sectors_left = count;
  cddrive_enter_phase(drive, kScsiPhaseDataIn);
  CddaPlayer* player = &drive->unit->cdda;
  player->start_delay = 0;
  // In state 1 cddrive_read_subq reports the drive's head instead of the player's position.
  stop_player(player, 1);
}

// The top two bits of the last command byte choose the form: a 24-bit sector number, a BCD
// minute/second/frame time, or a BCD track number. Time 01:00:00 is 4500 - 150 = sector 4350.
uint32_t cddrive_audio_address(ScsiController* drive) {
  const uint8_t* c = drive->command;
  const DiscImage* disc = drive->unit->disc;
  switch (c[9] & 0xC0) {
    case 0x00:
      return static_cast<uint32_t>(c[3]) << 16 | static_cast<uint32_t>(c[4]) << 8 | c[5];
    case 0x40: {
      uint32_t m = cddrive_from_bcd(c[2]);
      uint32_t s = cddrive_from_bcd(c[3]);
      uint32_t f = cddrive_from_bcd(c[4]);
      // Before 00:02:00 this wraps to a huge address, which is out of range.
      return (m * 60 + s) * 75 + f - 150;
    }
    case 0x80: {
      int t = cddrive_from_bcd(c[2]);
      int count = disc->track_count;
      if (t == 0) return 0;
      if (t >= 1 && t <= count && t <= 99) return disc->tracks[t - 1].first_sector;
      // One past the last track means the sector just after that track's end. Requiring t >= 2
      // guarantees that count is at least 1, so the index is valid.
      if (t == count + 1 && t >= 2) return disc->tracks[count - 1].last_sector + 1;
      return 0;
    }
    default:
      cdunit_report_unimplemented(drive->unit, "SCSI: unknown audio address mode");
      return 0;
  }
}

void cddrive_audio_search(ScsiController* drive) {
  uint32_t target = cddrive_audio_address(drive);
  bool play = drive->command[1] != 0;
  uint32_t total = total_sectors(drive);
  if (target >= total) {
    cddrive_enter_status(drive, kScsiStatusGood, 1);
    return;
  }
  CddaPlayer* player = &drive->unit->cdda;
  player->cut = 0;
  player->read_ahead = 0;
  if (track_holding(drive->unit->disc, target) < 0) {
    // Nothing moves, but the search still answers: waiting for a start delay
    // that nothing set would keep the drive busy for good.
    cddrive_enter_status(drive, kScsiStatusGood, 1);
    return;
  }
  // Must be taken before head moves to the target below: cddrive_read_subq shows this old position
  // while the start delay runs.
  player->reported = drive->head;
  player->preroll = 0;
  uint32_t n = cddrive_seek_clocks(drive->head, target);
  // The preroll is carved out of the seek time, not added to it. A 910 ms seek of 19544318 clocks
  // becomes a start delay of 14733409 plus, when playing, a preroll of 4810909; a shorter seek is
  // all start delay.
  if (n > static_cast<uint32_t>(kCdPrerollClocks)) {
    player->start_delay = static_cast<int32_t>(n - kCdPrerollClocks);
    if (play) player->preroll = kCdPrerollClocks;
  } else {
    player->start_delay = static_cast<int32_t>(n);
  }
  player->start = target;
  player->current = target;
  player->sample_index = 0;
  // Until cddrive_audio_play sets another end, the range runs to the last sector of the disc.
  player->end = total - 1;
  player->end_mode = 0;
  player->state = play ? 0 : 2;
  drive->head = clamp_to_disc(drive, target);
  player->loaded = 0;
  // In the busy phase the status byte is not sent here; it is entered at once only when there is
  // neither playback nor a delay to wait for.
  if (play || player->start_delay > 0) {
    cddrive_enter_phase(drive, kScsiPhaseAudioBusy);
  } else {
    cddrive_enter_status(drive, kScsiStatusGood, 1);
  }
}

void cddrive_audio_play(ScsiController* drive) {
  // Decoded for every mode, so even mode 0, which ignores the result, can report an unknown
  // address form.
  uint32_t end = cddrive_audio_address(drive);
  uint8_t mode = drive->command[1];
  CddaPlayer* player = &drive->unit->cdda;
  switch (mode) {
    case 0:
      stop_player(player, 3);
      cddrive_enter_status(drive, kScsiStatusGood, 1);
      break;
    case 1:
    case 2:
    case 3:
      player->end_mode = mode == 1 ? 1 : (mode == 2 ? 2 : 0);
      player->end = clamp_to_disc(drive, end);
      // Only a player in state 2 gets a fresh preroll; one already in state 0 takes the new end
      // without interruption.
      if (player->state == 2) player->preroll = kCdPrerollClocks;
      player->state = 0;
      // Mode 3 answers at once, while modes 1 and 2 hold the bus in the busy phase.
      if (mode == 3) {
        cddrive_enter_status(drive, kScsiStatusGood, 1);
      } else {
        cddrive_enter_phase(drive, kScsiPhaseAudioBusy);
      }
      break;
    default:
      cddrive_enter_status(drive, kScsiStatusGood, 1);
      break;
  }
}

void cddrive_read_subq(ScsiController* drive) {
  const CddaPlayer* player = &drive->unit->cdda;
  const DiscImage* disc = drive->unit->disc;
  // During the start delay the reply claims state 2 and the position from before the search,
  // although the player is already in state 0.
  bool delaying = player->state == 0 && player->start_delay > 0;
  uint32_t p = player->state == 1 ? drive->head : (delaying ? player->reported : player->current);
  int i = track_holding(disc, p);
  uint8_t* b = drive->buffer;
  b[0] = static_cast<uint8_t>(delaying ? 2 : player->state);
  b[1] = (i >= 0 && disc->tracks[i].type != 0) ? 0x41 : 0x01;
  b[2] = i >= 0 ? cddrive_bcd(static_cast<uint32_t>(i + 1)) : 0x00;
  b[3] = 0x01;
  // Outside every track, both the track number and the relative time are 0. For sector 1000 in a
  // track starting at 850, the relative time is 00 02 00 and the absolute time, from 1150, is 00
  // 15 25.
  uint32_t r = i >= 0 ? p - disc->tracks[i].first_sector : 0;
  put_msf(b + 4, r);
  put_msf(b + 7, p + 150);
  set_reply(drive, 10, kScsiSubqClocks);
}

void cddrive_read_toc(ScsiController* drive) {
  const DiscImage* disc = drive->unit->disc;
  uint8_t* b = drive->buffer;
  switch (drive->command[1]) {
    case 0:
      b[0] = 0x01;
      b[1] = cddrive_bcd(static_cast<uint32_t>(disc->track_count));
      b[2] = 0x00;
      b[3] = 0x00;
      break;
    case 1:
      put_msf(b, disc->total_sectors + 150);
      b[3] = 0x00;
      break;
    case 2: {
      int t = cddrive_from_bcd(drive->command[2]);
      // Track 0 is answered as track 1, and a number past the last track gets the end of the disc.
      if (t == 0) t = 1;
      if (t <= disc->track_count && t <= 99) {
        put_msf(b, disc->tracks[t - 1].first_sector + 150);
        b[3] = disc->tracks[t - 1].type != 0 ? 0x04 : 0x00;
      } else {
        put_msf(b, disc->total_sectors + 150);
        b[3] = 0x00;
      }
      break;
    }
    default:
      // The drive stays in the command phase without REQ until the next RST.
      cdunit_report_unimplemented(drive->unit, "SCSI: unknown READ TOC type");
      return;
  }
  set_reply(drive, 4, kScsiTocClocks);
}

// Runs once all bytes are in. Each handler moves the drive on by entering a phase or scheduling an
// event, apart from an unknown READ TOC type.
static void cddrive_execute(ScsiController* drive, int length) {
  CdUnit* unit = drive->unit;
  if (command_log_enabled()) {
    char line[128];
    cddrive_format_command_log(line, sizeof(line), unit->master_clock ? *unit->master_clock : 0, drive->command,
                               length, unit->cdda.state, unit->cdda.current);
    std::fputs(line, stderr);
  }
  switch (drive->command[0]) {
    case 0x00:
      cddrive_schedule(drive, kScsiEventStatusGood, kScsiTestUnitReadyClocks);
      break;
    case 0x03:
      // Sends no sense bytes: after the delay only good status follows.
      cddrive_schedule(drive, kScsiEventStatusGood, kScsiRequestSenseClocks);
      break;
    case 0x08:
      cddrive_read6(drive);
      break;
    case 0xD8:
      cddrive_audio_search(drive);
      break;
    case 0xD9:
      cddrive_audio_play(drive);
      break;
    case 0xDA:
      stop_player(&unit->cdda, 2);
      cddrive_enter_status(drive, kScsiStatusGood, 1);
      break;
    case 0xDD:
      cddrive_read_subq(drive);
      break;
    case 0xDE:
      cddrive_read_toc(drive);
      break;
    default:
      break;
  }
}

// One step of the command handshake. With REQ up it waits for ACK, takes the byte and drops REQ;
// the byte is acted on only in a later call, once the host has released ACK.
void cddrive_command(ScsiController* drive) {
  bool ack = (drive->signals & kScsiAck) != 0;
  if (drive->signals & kScsiReq) {
    if (!ack) return;
    drive->signals = static_cast<uint16_t>(drive->signals & ~kScsiReq);
    drive->changed = 1;
    // Bytes beyond the 16 that fit are counted but not stored.
    if (drive->command_count < sizeof(drive->command)) drive->command[drive->command_count] = drive->host_byte;
    drive->command_count += 1;
    return;
  }
  // A count of 0 means no byte has arrived since the last command, so there is nothing to decode.
  if (ack || drive->command_count == 0) return;
  int length = cddrive_command_length(drive->command[0]);
  if (length == 0) {
    drive->buffer[0] = 0;
    drive->buffer_count = 1;
    drive->buffer_index = 0;
    drive->data_byte = 0;
    drive->byte_origin = 0;
    cddrive_enter_phase(drive, kScsiPhaseStatus);
    drive->command_count = 0;
    return;
  }
  if (drive->command_count < static_cast<uint32_t>(length)) {
    // Scheduling replaces the pending event, so another call here before it fires starts the 3000
    // clocks again.
    cddrive_schedule(drive, kScsiEventCommandReq, kScsiCommandByteClocks);
    return;
  }
  cddrive_execute(drive, length);
  // Without this, the next call with REQ and ACK both down would execute the same command again.
  drive->command_count = 0;
}
