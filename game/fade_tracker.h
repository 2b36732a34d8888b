// The fade tracker's one record: what it knows of the game's palette buffer
// (work RAM $3C00-$3FFF, 512 words) and of every VCE slot. It is static,
// starts zeroed and is never reset while the program runs.
#pragma once
#include <cstdint>

#include "game/fade_entry.h"
#include "game/fade_snapshot.h"

struct FadeTracker {
  FadeEntry buffer[kFadeColours];    // the palette buffer's words
  FadeEntry slots[kFadeColours];     // VCE slots, background 0-255 then sprites 256-511, copied at uploads
  FadeEntry previous[kFadeColours];  // the slots as the previous snapshot took them
  uint8_t table[kFadeTableBytes];    // the game's fade table, captured once
  int32_t table_captured;
  uint32_t stamp;                    // advanced by each snapshot
  uint32_t seen_control;             // VDC control values OR-ed on visible lines since the last snapshot (bits 6-7 count)
  uint8_t visible_seen;              // a visible line was seen since the last snapshot
  uint8_t last_request;              // the BIOS palette request byte as last seen
};

// The one tracker (the game thread's).
FadeTracker* fade_tracker();
