// The drive's bus side: phases and signals, the one timed event, the phase
// machine that moves bytes with REQ/ACK, and sector delivery.
#include "console/scsi.h"

#include <cstdio>
#include <cstring>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/disc_image.h"

namespace {

// The levels a phase starts with. Command, message and status begin with REQ up, so the host's ACK
// is what moves them on. Data-in begins without REQ, which cddrive_data_in_step raises once a byte
// is in data_byte.
uint16_t phase_pattern(uint32_t phase) {
  switch (phase) {
    case kScsiPhaseCommand:
      return kScsiBsy | kScsiReq | kScsiCd;
    case kScsiPhaseDataIn:
      return kScsiBsy | kScsiIo;
    case kScsiPhaseMessageIn:
      return kScsiBsy | kScsiReq | kScsiMsg | kScsiCd | kScsiIo;
    case kScsiPhaseStatus:
      return kScsiBsy | kScsiReq | kScsiCd | kScsiIo;
    case kScsiPhaseAudioBusy:
      return kScsiBsy;
    default:
      return 0;
  }
}

// Raises changed only on a real transition. The loop in cddrive_update ends because of this: a
// step that alters no line does not ask for another pass.
void set_signal(ScsiController* drive, uint16_t signal, bool on) {
  uint16_t next = on ? static_cast<uint16_t>(drive->signals | signal) : static_cast<uint16_t>(drive->signals & ~signal);
  if (next == drive->signals) return;
  drive->signals = next;
  drive->changed = 1;
}

bool has(const ScsiController* drive, uint16_t signal) { return (drive->signals & signal) != 0; }

}  // namespace

void cddrive_reset(ScsiController* drive) {
  CdUnit* unit = drive->unit;
  // The report of an unreadable sector outlives the resets of a retry.
  const uint32_t reported = drive->unreadable_reported;
  // The clear also wipes the pointer to the unit, so it is saved before and put back after.
  std::memset(drive, 0, sizeof(*drive));
  drive->unit = unit;
  drive->unreadable_reported = reported;
}

// Entering the phase the drive is already in does nothing: REQ is not raised again and changed
// stays as it was.
void cddrive_enter_phase(ScsiController* drive, uint32_t phase) {
  if (drive->phase == phase) return;
  drive->phase = phase;
  // Bits 3 to 7 are replaced by the new phase's pattern; the other signal bits keep their state.
  drive->signals = static_cast<uint16_t>((drive->signals & 0xFF07) | phase_pattern(phase));
  drive->changed = 1;
}

// There is a single event slot, so scheduling replaces whatever was still waiting.
void cddrive_schedule(ScsiController* drive, uint32_t event, int32_t clocks) {
  drive->event = event;
  drive->event_timer = clocks;
}

// Fills the buffer with count copies of the status. The first is already on the bus through
// data_byte when the phase starts with REQ up, so cddrive_status_step loads one byte ahead.
void cddrive_enter_status(ScsiController* drive, uint8_t status, uint8_t count) {
  uint32_t n = count;  // at most 255, well inside the buffer
  std::memset(drive->buffer, status, n);
  drive->buffer_count = n;
  drive->buffer_index = 0;
  drive->data_byte = status;
  drive->byte_origin = 0;
  cddrive_enter_phase(drive, kScsiPhaseStatus);
}

void cddrive_timer_event(ScsiController* drive) {
  uint32_t event = drive->event;
  drive->event = kScsiEventNone;
  drive->event_timer = 0;
  switch (event) {
    case kScsiEventCommandPhase:
      if (drive->phase != kScsiPhaseCommand) {
        // Stops sector delivery and drops unread bytes, so that nothing of an old transfer reaches
        // the new command. sectors_left stays, a case cddrive_data_in_step has to handle.
        drive->sector_timer = 0;
        drive->buffer_count = 0;
        cddrive_enter_phase(drive, kScsiPhaseCommand);
      }
      break;
    case kScsiEventCommandReq:
    case kScsiEventByteReq:
      set_signal(drive, kScsiReq, true);
      break;
    case kScsiEventStatusGood:
      cddrive_enter_status(drive, kScsiStatusGood, 1);
      break;
    case kScsiEventDataIn:
      cddrive_enter_phase(drive, kScsiPhaseDataIn);
      break;
    case kScsiEventMessageIn:
      cddrive_enter_phase(drive, kScsiPhaseMessageIn);
      break;
    case kScsiEventBusFree:
      if (drive->phase != kScsiPhaseBusFree) {
        drive->signals = static_cast<uint16_t>(drive->signals & ~(kScsiBsy | kScsiReq | kScsiMsg | kScsiCd | kScsiIo));
        drive->phase = kScsiPhaseBusFree;
        drive->changed = 1;
      }
      break;
    default:
      break;
  }
}

void cddrive_next_sector(ScsiController* drive) {
  // The host has not taken the whole previous sector: look again much later.
  if (drive->buffer_count != 0) {
    drive->sector_timer = kScsiSectorRetryClocks;
    return;
  }
  const DiscImage* disc = drive->unit->disc;
  // The range test comes first, so a sector past the end is never read from the image. Both
  // failures end the read with CHECK CONDITION, but only one inside the disc is reported.
  if (drive->next_sector >= disc->total_sectors ||
      disc_read_sector(const_cast<DiscImage*>(disc), drive->next_sector, drive->buffer) != 0) {
    // The number is kept plus one, so 0 can mean that nothing was reported: sector 0 is stored as
    // 1.
    if (drive->next_sector < disc->total_sectors && drive->unreadable_reported != drive->next_sector + 1) {
      // Inside the disc's layout but not in its files: a truncated BIN file.
      // Said once: the BIOS retries the same read for as long as it runs.
      drive->unreadable_reported = drive->next_sector + 1;
      std::fprintf(stderr, "CD: could not read sector %u from the disc image; the read ends with CHECK CONDITION\n",
                   drive->next_sector);
    }
    drive->sectors_left = 0;
    drive->sector_timer = 0;
    cddrive_enter_status(drive, kScsiStatusCheckCondition, 1);
    return;
  }
  drive->buffer_count = sizeof(drive->buffer);
  drive->buffer_index = 0;
  drive->buffer_sector = drive->next_sector;
  // The head rests on the following sector but stays on the disc: with 1,000 sectors, reading 999
  // leaves it at 999.
  drive->head = drive->next_sector + 1 < disc->total_sectors ? drive->next_sector + 1 : disc->total_sectors - 1;
  drive->sectors_left -= 1;
  drive->next_sector = (drive->next_sector + 1) & 0x1FFFFF;
  drive->changed = 1;  // the phase machine puts the first byte on the bus at once
  drive->sector_timer = drive->sectors_left ? kSectorClocks : 0;
}

// Derives both interrupt flags from the bus lines. The message phase also has CD up, so its REQ
// shows as the status interrupt.
void cddrive_update_irq(ScsiController* drive) {
  CdUnit* unit = drive->unit;
  if (has(drive, kScsiBsy) && has(drive, kScsiReq) && has(drive, kScsiIo)) {
    cdunit_set_irq_flags(unit, has(drive, kScsiCd) ? kCdIrqStatus : kCdIrqDataIn, true);
  } else {
    cdunit_set_irq_flags(unit, kCdIrqStatus, false);
    cdunit_set_irq_flags(unit, kCdIrqDataIn, false);
  }
}

// One REQ/ACK cycle per byte: ACK makes REQ drop, and only when the host has released ACK too does
// the next byte go out.
static void cddrive_data_in_step(ScsiController* drive) {
  bool req = has(drive, kScsiReq);
  bool ack = has(drive, kScsiAck);
  if (req) {
    if (ack) set_signal(drive, kScsiReq, false);
    return;
  }
  if (ack) return;
  if (drive->buffer_count == 0) {
    // sector_timer 0 with sectors left happens only after a broken-off
    // transfer (the command phase stops the sector timer): no sector will
    // come, so end with status rather than keep the bus forever.
    if (drive->sectors_left == 0 || drive->sector_timer <= 0) {
      cddrive_schedule(drive, kScsiEventStatusGood, kScsiDataDoneClocks);
    }
    // The sector timer still runs, so wait: cddrive_next_sector sets changed when it has filled
    // the buffer.
    return;
  }
  // Copied because buffer_count may be cleared below, before the length is tested again.
  uint32_t count = drive->buffer_count;
  drive->data_byte = drive->buffer[drive->buffer_index];
  drive->buffer_index += 1;
  // The position is taken after the increment, so a sector byte never yields 0, which marks bytes
  // from elsewhere. The first byte of sector 3 gives 3 * 2048 + 1 = 6145.
  drive->byte_origin = count >= 2048 ? drive->buffer_sector * 2048 + drive->buffer_index : 0;
  // The buffer counts as empty once its last byte is loaded, not once it is acknowledged. The next
  // sector may then overwrite it, as data_byte holds that byte.
  if (drive->buffer_index >= count) drive->buffer_count = 0;
  // In a short reply the first byte gets REQ at once and each later one after a delay; sector
  // bytes never wait.
  if (count < 2048 && drive->buffer_index > 1) {
    cddrive_schedule(drive, kScsiEventByteReq, kScsiReplyByteClocks);
  } else {
    set_signal(drive, kScsiReq, true);
  }
}

// Loads no byte of its own: the host reads what cddrive_status_step last left in data_byte. One
// ACK cycle then leads to bus free.
static void cddrive_message_step(ScsiController* drive) {
  bool req = has(drive, kScsiReq);
  bool ack = has(drive, kScsiAck);
  if (req && ack) {
    set_signal(drive, kScsiReq, false);
  } else if (!req && !ack) {
    cddrive_schedule(drive, kScsiEventBusFree, kScsiBusFreeClocks);
  }
}

// With a count of 1, the release of the first ACK loads the last copy and schedules the message
// phase. With 8, seven more REQs follow the first before that happens.
static void cddrive_status_step(ScsiController* drive) {
  bool req = has(drive, kScsiReq);
  bool ack = has(drive, kScsiAck);
  if (req && ack) {
    set_signal(drive, kScsiReq, false);
  } else if (!req && !ack && drive->buffer_count != 0) {
    drive->data_byte = drive->buffer[drive->buffer_index];
    drive->buffer_index += 1;
    if (drive->buffer_index >= drive->buffer_count) {
      drive->buffer_count = 0;
      cddrive_schedule(drive, kScsiEventMessageIn, kScsiStatusByteClocks);
    } else {
      cddrive_schedule(drive, kScsiEventByteReq, kScsiStatusByteClocks);
    }
  }
}

// Clears field by field, so the unit pointer and the unreadable-sector report survive. While RST
// stays up, any other signal change runs this again.
static void cddrive_rst_reset(ScsiController* drive) {
  drive->data_byte = 0;
  drive->byte_origin = 0;
  drive->phase = kScsiPhaseBusFree;
  drive->event = kScsiEventNone;
  drive->event_timer = 0;
  drive->sector_timer = 0;
  drive->next_sector = 0;
  drive->sectors_left = 0;
  drive->ack_timer = 0;
  drive->command_count = 0;
  drive->buffer_count = 0;
  drive->buffer_index = 0;
  drive->changed = 0;
  drive->host_byte = 0;
  drive->head = 0;
  drive->signals = kScsiRst;
  CdUnit* unit = drive->unit;
  // Cleared here because cddrive_update returns after a reset without reaching cddrive_update_irq.
  cdunit_set_irq_flags(unit, kCdIrqStatus, false);
  cdunit_set_irq_flags(unit, kCdIrqDataIn, false);
  CddaPlayer* player = &unit->cdda;
  player->preroll = 0;
  player->cut = 0;
  player->read_ahead = 0;
  player->state = 3;  // stopped
}

void cddrive_update(ScsiController* drive) {
  if (!drive->changed) return;
  if (has(drive, kScsiRst)) {
    cddrive_rst_reset(drive);
    return;
  }
  while (drive->changed) {
    // Cleared before the step, so a change made by the step itself brings another pass. On ACK in
    // data-in, the first pass drops REQ and the second finds ACK still up and stops.
    drive->changed = 0;
    switch (drive->phase) {
      case kScsiPhaseCommand:
        cddrive_command(drive);
        break;
      case kScsiPhaseDataIn:
        cddrive_data_in_step(drive);
        break;
      case kScsiPhaseMessageIn:
        cddrive_message_step(drive);
        break;
      case kScsiPhaseStatus:
        cddrive_status_step(drive);
        break;
      default:
        break;
    }
  }
  // Runs after the loop, so the interrupt flags follow the settled lines and not the states in
  // between.
  cddrive_update_irq(drive);
}

void cddrive_select(ScsiController* drive) {
  int32_t delay = kScsiSelectClocks;
  if (drive->phase == kScsiPhaseDataIn) {
    // The transfer is broken off: eight zero status bytes, and a longer delay.
    cddrive_enter_status(drive, kScsiStatusGood, 8);
    delay = kScsiSelectBreakClocks;
  }
  // Takes the event slot, so a status, message or bus-free event still waiting is dropped.
  cddrive_schedule(drive, kScsiEventCommandPhase, delay);
}

void cddrive_set_ack(ScsiController* drive, bool on) { set_signal(drive, kScsiAck, on); }

void cddrive_set_rst(ScsiController* drive, bool on) { set_signal(drive, kScsiRst, on); }

// In the three phases where the drive sends, the bus carries its byte; otherwise it carries the
// host's.
uint8_t cddrive_bus_byte(const ScsiController* drive) {
  switch (drive->phase) {
    case kScsiPhaseDataIn:
    case kScsiPhaseMessageIn:
    case kScsiPhaseStatus:
      return drive->data_byte;
    default:
      return drive->host_byte;
  }
}

void cddrive_auto_ack(ScsiController* drive) {
  // Goes on only with signal bits 3 and 6 set and bit 4 clear.
  if ((drive->signals & 0x58) != 0x48) return;
  set_signal(drive, kScsiAck, true);
  drive->ack_timer = kScsiAutoAckClocks;
}
