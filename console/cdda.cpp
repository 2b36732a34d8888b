// CD audio player: range play, the two sector readers, the fade and the cut.
#include "console/cdda.h"

#include <cstring>

#include "console/cd_unit.h"
#include "console/disc_image.h"
#include "console/scsi.h"

int16_t cdda_frame_buffer[kSoundFrameFrames * 2];

// Loads the audio of sector s into out: 0 with the samples (silence for
// sectors outside every track, in data tracks, or in a pregap the file does
// not hold), -1 when the read failed.
static int cdda_load_sector(const CddaPlayer* player, uint32_t s, uint8_t* out) {
  DiscImage* disc = player->unit->disc;
  if (disc && s < disc->total_sectors) {
    int count = disc->track_count < kDiscMaxTracks ? disc->track_count : kDiscMaxTracks;
    for (int i = 0; i < count; ++i) {
      const DiscTrack& t = disc->tracks[i];
      bool in_track = t.first_sector <= s && s <= t.last_sector;
      bool in_pregap = t.has_index0 && t.index0_sector <= s && s < t.first_sector;
      if (!in_track && !in_pregap) continue;
      if (t.type != kTrackAudio) break;
      uint64_t offset;
      if (in_track) {
        offset = t.file_offset + static_cast<uint64_t>(s - t.first_sector) * t.sector_size;
      } else {
        // Only an INDEX 00 pregap is in the file, and it sounds only when it
        // continues an audio track (after a data track it is lead-in padding).
        if (t.pregap_in_file != 1 || i == 0 || disc->tracks[i - 1].type != kTrackAudio) break;
        uint64_t back = static_cast<uint64_t>(t.first_sector - s) * t.sector_size;
        if (back > t.file_offset) return -1;
        offset = t.file_offset - back;
      }
      return disc_read(disc, t.file_index, offset, out, kCddaSectorBytes) == 0 ? 0 : -1;
    }
  }
  std::memset(out, 0, kCddaSectorBytes);
  return 0;
}

static inline int16_t cdda_sample_at(const uint8_t* sector, uint32_t index) {
  const uint8_t* p = sector + index * 2;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

static inline bool cdda_fade_applies(const CdUnit* unit) { return unit->fade_active == 1 && unit->fade_adpcm == 0; }

static inline int16_t cdda_scale(int16_t v, double volume) {
  // volume is within 0.0..1.0, so the product stays inside 16 bits.
  return static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(v) * volume));
}

static inline void cdda_set_head(CddaPlayer* player, uint32_t lba) {
  uint32_t total = player->unit->disc ? player->unit->disc->total_sectors : 0;
  player->unit->scsi.head = (total > 0 && lba >= total) ? total - 1 : lba;
}

// cdda_advance_delays while a delay runs; out of line so that the common
// case (no delay) saves no registers.
void cdda_advance_running_delays(CddaPlayer* player, uint32_t clocks) {
  int64_t c = clocks;
  if (player->start_delay > 0) {
    if (c >= player->start_delay) {
      c -= player->start_delay;
      player->start_delay = 0;
      player->reported = player->current;
      ScsiController* drive = &player->unit->scsi;
      // Completes an AUDIO TRACK SEARCH that left the drive busy.
      if (drive->phase == kScsiPhaseAudioBusy) cddrive_enter_status(drive, kScsiStatusGood, 1);
    } else {
      player->start_delay -= static_cast<int32_t>(c);
      c = 0;
    }
  }
  if (player->preroll > 0 && c != 0) {
    player->preroll = c >= player->preroll ? 0 : player->preroll - static_cast<int32_t>(c);
  }
}

void cdda_next_sample(CddaPlayer* player) {
  CdUnit* unit = player->unit;
  if (!player->loaded || player->loaded_sector != player->current) {
    player->loaded_sector = player->current;
    bool ok = cdda_load_sector(player, player->current, player->sector) == 0;
    player->audio_valid = ok ? 1 : 0;
    player->loaded = 1;
    if (ok) cdda_set_head(player, player->current);
  }

  if (player->audio_valid) {
    player->left = cdda_sample_at(player->sector, 2 * player->sample_index);
    player->right = cdda_sample_at(player->sector, 2 * player->sample_index + 1);
  } else {
    player->left = 0;
    player->right = 0;
  }
  if (player->read_ahead != 0) cdda_read_sample(player, player->read_ahead, &player->left, &player->right);

  if (cdda_fade_applies(unit)) {
    double v = cdunit_fade_volume(unit);
    player->left = cdda_scale(player->left, v);
    player->right = cdda_scale(player->right, v);
  }

  if (++player->sample_index < kCddaSectorSamples) return;
  player->sample_index = 0;
  player->current += 1;
  if (player->current > player->end) {
    uint32_t total = unit->disc ? unit->disc->total_sectors : 0;
    if (total > 0 && player->current >= total) player->current = total - 1;
    switch (player->end_mode) {
      case kCddaEndRepeat:
        player->current = player->start;
        break;
      case kCddaEndStatus:
        player->state = kCddaStopped;
        // Completes an AUDIO PLAY of mode 2, which kept the drive busy.
        if (unit->scsi.phase != kScsiPhaseStatus) cddrive_enter_status(&unit->scsi, kScsiStatusGood, 1);
        break;
      default:
        player->state = kCddaStopped;
        break;
    }
  }
  cdda_set_head(player, player->current);
}

void cdda_output_sample(CddaPlayer* player) {
  player->left = 0;
  player->right = 0;
  if (player->state == kCddaPlaying && player->start_delay == 0 && player->preroll == 0) cdda_next_sample(player);
  // The cut silences only what is heard; the position and the $1805 latch go on.
  bool silent = player->cut == 1 && player->cut_enabled == 1;
  uint32_t i = player->frame_count < kCddaFrameBufferValues - 1 ? player->frame_count : 0;
  player->frame_buffer[i] = silent ? 0 : player->left;
  player->frame_buffer[i + 1] = silent ? 0 : player->right;
  player->frame_count = i + 2;
  if (player->frame_count >= kCddaFrameBufferValues) player->frame_count = 0;
}

void cdda_read_sample(CddaPlayer* player, uint64_t offset, int16_t* left, int16_t* right) {
  *left = 0;
  *right = 0;
  if (player->current < player->start || player->end < player->start) return;
  uint64_t a = offset + static_cast<uint64_t>(player->current - player->start) * kCddaSectorSamples +
               player->sample_index;
  uint64_t span = (static_cast<uint64_t>(player->end - player->start) + 1) * kCddaSectorSamples;
  if (a >= span) {
    if (player->end_mode != kCddaEndRepeat) return;
    a %= span;
  }
  uint32_t s = player->start + static_cast<uint32_t>(a / kCddaSectorSamples);
  uint32_t k = static_cast<uint32_t>(a % kCddaSectorSamples);
  if (!player->ahead_loaded || player->ahead_loaded_sector != s) {
    player->ahead_loaded_sector = s;
    player->ahead_loaded = 1;
    if (cdda_load_sector(player, s, player->ahead_sector) != 0) std::memset(player->ahead_sector, 0, kCddaSectorBytes);
  }
  *left = cdda_sample_at(player->ahead_sector, 2 * k);
  *right = cdda_sample_at(player->ahead_sector, 2 * k + 1);
}

void cdda_fill_frame_into(CddaPlayer* player, int16_t* out) {
  CdUnit* unit = player->unit;
  bool playing = player->state == kCddaPlaying && player->start_delay == 0 && player->preroll == 0 &&
                 !(player->cut == 1 && player->cut_enabled == 1);
  if (!playing) {
    std::memset(out, 0, sizeof(int16_t) * kSoundFrameFrames * 2);
  } else {
    double v = cdda_fade_applies(unit) ? cdunit_fade_volume(unit) : 1.0;
    for (int f = 0; f < kSoundFrameFrames; ++f) {
      int16_t l, r;
      cdda_read_sample(player, player->read_ahead, &l, &r);
      player->read_ahead += 1;
      out[2 * f] = cdda_scale(l, v);
      out[2 * f + 1] = cdda_scale(r, v);
    }
  }
  if (player->end_mode == kCddaEndRepeat && player->end >= player->start) {
    // Keeps a long menu pause from growing read_ahead without bound.
    uint64_t span = (static_cast<uint64_t>(player->end - player->start) + 1) * kCddaSectorSamples;
    if (player->read_ahead >= 2 * span) player->read_ahead = span + player->read_ahead % span;
  }
}

void cdda_fill_frame(CddaPlayer* player) { cdda_fill_frame_into(player, cdda_frame_buffer); }
