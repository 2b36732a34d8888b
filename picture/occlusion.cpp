/*
 * Builds bit masks of the scenery that hides parts of objects, 32 rows with one bit per pixel.
 * Once per frame occlusion_prepare_frame moves the old sprite masks with the camera, maps display
 * lines to frame lines and picks the tracked objects. occlusion_grid_candidates turns a fractional
 * position into grid points, and occlusion_find_or_add gives the mask slot for such a point,
 * reusing a sprite mask or computing one from the background. Both need the prepared state in
 * MaskCache. occlusion_ring_masks works without that cache and builds its own maps.
 */
#include "picture/occlusion.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "picture/render.h"

namespace {

// Larger than any real distance, yet adding 1 to it cannot overflow.
constexpr int32_t kFarAway = 1 << 30;

// a modulo m into 0..m-1, also for negative a: object y - 8 is often
// negative near the top of the screen, and so are BAT columns at the left.
int32_t occlusion_mod(int32_t a, int32_t m) {
  // The remainder takes the sign of a: -3 % 32 is -3, which becomes 29.
  const int32_t r = a % m;
  return r < 0 ? r + m : r;
}

// A BAT row reached from a line's Y scroll: the low 8 bits move, the bits
// from 8 up stay those of the scroll.
int32_t occlusion_bat_row(int32_t scroll_y, int32_t row) { return (scroll_y & ~0xFF) | (row & 0xFF); }

int32_t occlusion_x(const ObjectSnapshot& o, int32_t i) { return static_cast<int16_t>(o.x[i]); }
int32_t occlusion_y(const ObjectSnapshot& o, int32_t i) { return static_cast<int16_t>(o.y[i]); }

int32_t occlusion_sat_used(const ObjectSnapshot& o) {
  return o.sat_used < 0 ? 0 : (o.sat_used > 64 ? 64 : o.sat_used);
}

// An object that may cover another: present, an object sprite of the kind
// the game draws over scenery, in the animation range of those covers.
bool occlusion_cover_qualifies(const ObjectSnapshot& o, int32_t q, int32_t owner) {
  // The test of q against 64 comes first because q indexes the arrays. Of the flag bits in 0x27,
  // 0x20 and 0x02 must be set and 0x04 and 0x01 clear. The anim test accepts 64 to 95; 63 wraps to
  // 255 and fails.
  return q < 64 && q != owner && o.present[q] && (o.flags[q] & 0x27) == 0x22 && ((o.anim[q] - 64) & 0xFF) <= 31;
}

bool occlusion_near(const ObjectSnapshot& o, int32_t q, int32_t owner) {
  // The 8 shifts the window down: the cover's y may lie from 8 above the owner's y to 24 below it.
  return std::abs(occlusion_x(o, q) - occlusion_x(o, owner)) <= 16 &&
         std::abs(occlusion_y(o, q) - occlusion_y(o, owner) - 8) <= 16;
}

int32_t occlusion_sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// How a BAT position stands against the tile class table.
enum class TileKind { kSolid, kClassified, kUnclassified };

void occlusion_add_sprite_mask(MaskCache* c, const FrameSnapshot* s, int32_t owner, int32_t cover) {
  // When the list is full the mask is left out, and occlusion_find_or_add falls back to a carried
  // or computed one.
  if (c->sprite_mask_count >= kMaxSpriteMasks) return;
  const ObjectSnapshot& o = s->objects.snapshot;
  SpriteMask& m = c->sprite_masks[c->sprite_mask_count++];
  // The key joins the hidden object with the cover's position, while the rows come from the
  // cover's sprites. Its y is 8 less, as in TrackedObject's grid_y, so that lookups by grid point
  // match.
  m.object = owner;
  m.x = occlusion_x(o, cover);
  m.y = occlusion_y(o, cover) - 8;
  m.spare = 0;
  occlusion_sprite_mask(s, cover, m.rows);
}

// Copies the rows of the first of masks[0..count) of object at (x, y).
bool occlusion_copy_sprite_mask(const SpriteMask* masks, int32_t count, int32_t object, int32_t x, int32_t y,
                                uint32_t rows[32]) {
  for (int32_t i = 0; i < count; ++i) {
    if (masks[i].object == object && masks[i].x == x && masks[i].y == y) {
      std::memcpy(rows, masks[i].rows, sizeof masks[i].rows);
      return true;
    }
  }
  return false;
}

}  // namespace

TileClassTable occlusion_tile_table(const ObjectSnapshot* o) {
  return TileClassTable{o->map_word_a, o->map_word_b, o->map_a, o->map_b};
}

void occlusion_map_rows(const FrameSnapshot* s, const uint8_t line_flags[kFrameLines], int32_t map[1024]) {
  int32_t distance[kMaskRowMapSize];
  for (int32_t i = 0; i < kMaskRowMapSize; ++i) {
    map[i] = -1;
    distance[i] = kFarAway;
  }
  bool any = false;
  for (int32_t l = 0; l < kFrameLines; ++l) {
    const LineState& line = s->lines[l];
    if (!line_flags[l] || !line.shown || !(line.control & 0x80)) continue;
    const int32_t at = line.display_line & (kMaskRowMapSize - 1);
    map[at] = l;
    distance[at] = 0;
    any = true;
  }
  // Without a marked line every entry stays -1; otherwise the passes below fill every entry.
  // Callers can take -1 to mean that no line is usable.
  if (!any) return;
  // Forward, backward, forward, backward around the cycle: every entry ends
  // with the nearest marked line, the first one found on ties.
  for (int32_t pass = 0; pass < 4; ++pass) {
    const bool forward = (pass & 1) == 0;
    for (int32_t n = 0; n < kMaskRowMapSize; ++n) {
      const int32_t i = forward ? n : kMaskRowMapSize - 1 - n;
      // The neighbour wraps around, which needs a power-of-two size. It is also why each direction
      // runs twice: with one mark at entry 1000, the first forward pass reads entry 1023 for entry
      // 0 before it is filled, and only the second gives entry 0 its distance of 24.
      const int32_t from = (i + (forward ? kMaskRowMapSize - 1 : 1)) & (kMaskRowMapSize - 1);
      if (distance[from] + 1 < distance[i]) {
        distance[i] = distance[from] + 1;
        map[i] = map[from];
      }
    }
  }
}

void occlusion_bg_mask(const FrameSnapshot* s, const TileClassTable* t, const uint16_t* vram,
                       const int32_t map[1024], int32_t x, int32_t y, uint32_t rows[32], int32_t* empty) {
  std::memset(rows, 0, 32 * sizeof(uint32_t));
  *empty = 1;
  // The mask covers display lines y + 8 to y + 39, and its base is the tile row at y + 32.
  const int32_t base = map[occlusion_mod(y + 32, kMaskRowMapSize)];
  if (base < 0) return;
  const LineState& b = s->lines[base];
  // The tile row the object stands on.
  const int32_t d = occlusion_bat_row(b.bg_y, y + 32 + b.bg_y - b.display_line) >> 3;
  bool covers = false;
  for (int32_t i = 0; i < 32; ++i) {
    const int32_t l = map[occlusion_mod(y + 8 + i, kMaskRowMapSize)];
    if (l < 0) continue;
    const LineState& line = s->lines[l];
    const int32_t o = occlusion_bat_row(line.bg_y, i + line.bg_y + y - line.display_line + 8);
    // Tile rows above the base, as a signed 5-bit value: only 0..3 can cover.
    int32_t r = (d - (o >> 3)) & 31;
    // On a tile-aligned point the 32 lines give r = 3, 2, 1, 0 in groups of 8. The wrap keeps this
    // right across the map's edge: base row 1 and row 31 give -30 & 31 = 2. A row below the base
    // gives 31, thus -1, and is skipped.
    if (r >= 16) r -= 32;
    if (r < 0 || r > 3) continue;
    const int32_t map_size = (line.mwr >> 4) & 7;
    const int32_t w = kBatWidthCells[map_size];
    const int32_t h = kBatHeightCells[map_size];
    const int32_t bat_row = occlusion_mod(o >> 3, h);
    uint32_t bits = 0;
    for (int32_t j = 0; j < 16; ++j) {
      const int32_t column = j + line.bg_x + x;
      // The shift rounds down for negative columns too: column -3 is cell -1, which is cell 63 in
      // a map 64 wide.
      const uint16_t word = vram[bat_row * w + occlusion_mod(column >> 3, w)];
      const int32_t k = static_cast<int32_t>(word & 0xFFF) - t->first_tile;
      TileKind kind = TileKind::kSolid;
      // What the table does not describe stays solid, as do words whose top four bits are 14 or
      // 15. Tiles from 256 up to tile_count have no class and hide nothing.
      if ((word >> 12) < 14 && k >= 0 && k < t->tile_count) kind = k < 256 ? TileKind::kClassified : TileKind::kUnclassified;
      bool corner_covers = false;
      if (kind == TileKind::kSolid) {
        bits |= 1u << j;
        corner_covers = true;
      } else if (kind == TileKind::kClassified) {
        const uint8_t g = t->classes[k];
        // The low three bits say how many tile rows above the base the tile still covers: 2 covers
        // at r 0 to 2, not at 3.
        const bool deep = (g & 7) >= r;
        // Eight bytes per tile, one per row, leftmost pixel in bit 7: column 13 is pixel 5 and
        // reads bit 2.
        const int32_t pixel = (t->rows[8 * k + (o & 7)] >> (7 - (column & 7))) & 1;
        if (pixel && deep) bits |= 1u << j;
        // A tile with 0x10 set still adds its pixels but cannot by itself make the mask count as
        // covering.
        corner_covers = deep && !(g & 0x10);
      }
      // Whether the mask is empty is decided at the 8 x 8 corners only.
      if ((i & 7) == 0 && (j & 7) == 0 && corner_covers) covers = true;
    }
    rows[i] = bits;
  }
  if (covers) {
    *empty = 0;
  } else {
    // Pixels found between the corners are wiped as well, so a mask reported empty has no bits
    // set.
    std::memset(rows, 0, 32 * sizeof(uint32_t));
  }
}

void occlusion_sprite_mask(const FrameSnapshot* s, int32_t object, uint32_t rows[32]) {
  std::memset(rows, 0, 32 * sizeof(uint32_t));
  if (object < 0 || object >= 64) return;
  const ObjectSnapshot& o = s->objects.snapshot;
  const int32_t ox = occlusion_x(o, object);
  const int32_t oy = occlusion_y(o, object);
  bool two_plane = false;
  for (int32_t l = 0; l < kFrameLines; ++l) {
    if (s->lines[l].shown) {
      // The first shown line decides the sprite pixel format for the whole frame.
      two_plane = ((s->lines[l].mwr >> 2) & 3) == 1;
      break;
    }
  }
  const int32_t used = occlusion_sat_used(o);
  for (int32_t j = 0; j < used; ++j) {
    if (o.sat_object[j] != object) continue;
    const uint16_t* entry = &s->sat[j * 4];
    const int32_t sx = entry[1] & 0x3FF;
    // Also keeps the shift below 32, since shifting a 32-bit value by 32 or more is undefined.
    if (sx - ox < 1 || sx - ox > 63) continue;
    // Pixel p lands on bit p + shift, shift in -31..31; what falls outside
    // bits 0..31 is dropped.
    const int32_t shift = sx - 32 - ox;
    uint32_t sprite_rows[64];
    int32_t height = 0;
    render_sprite_row_masks(s->vram, entry, two_plane, sprite_rows, &height);
    // Sprite y has an offset of 64: an entry y of 164 with the object at y 100 starts at row 0.
    const int32_t top = static_cast<int32_t>(entry[0] & 0x3FF) - 64 - oy;
    for (int32_t k = 0; k < height; ++k) {
      const int32_t r = k + top;
      if (r < 0 || r >= 32) continue;
      // Combined with OR, because an object may be built from several sprites.
      rows[r] |= shift >= 0 ? sprite_rows[k] << shift : sprite_rows[k] >> -shift;
    }
  }
}

void occlusion_prepare_frame(MaskCache* c, const FrameSnapshot* s, const uint8_t camera_lines[kFrameLines],
                             int32_t dx, int32_t dy, bool carry) {
  c->tracked_count = 0;
  c->slot_count = 0;
  std::memset(c->fresh, 0, sizeof c->fresh);
  // Masks are moved by one frame's camera step, so after a gap or a jump they would lie in the
  // wrong place. The sum is made in 64 bits so that the highest frame number cannot wrap.
  if (!carry || static_cast<int64_t>(s->frame) != static_cast<int64_t>(c->frame) + 1) {
    c->sprite_mask_count = 0;
    c->carried_count = 0;
  }
  // The current sprite masks, then the carried ones, move against the
  // camera; the first 8 distinct ones are carried on.
  SpriteMask kept[kMaxCarriedMasks];
  int32_t kept_count = 0;
  const int32_t considered = c->sprite_mask_count + c->carried_count;
  // Newer masks come first, so they win over carried ones both as duplicates and when room runs
  // out. The list is built apart because carried is still being read.
  for (int32_t n = 0; n < considered && kept_count < kMaxCarriedMasks; ++n) {
    SpriteMask m = n < c->sprite_mask_count ? c->sprite_masks[n] : c->carried[n - c->sprite_mask_count];
    // A camera going 3 to the right moves a mask from x 100 to 97.
    m.x -= dx;
    m.y -= dy;
    bool seen = false;
    for (int32_t i = 0; i < kept_count && !seen; ++i) {
      seen = kept[i].object == m.object && kept[i].x == m.x && kept[i].y == m.y;
    }
    if (!seen) kept[kept_count++] = m;
  }
  std::memcpy(c->carried, kept, static_cast<size_t>(kept_count) * sizeof(SpriteMask));
  c->carried_count = kept_count;
  c->sprite_mask_count = 0;
  c->frame = s->frame;

  // The exits here leave tracked_count at 0, so occlusion_find_or_add refuses every request, while
  // the carried masks have already moved on.
  if (s->objects.mode == kObjectStateNone) return;
  const ObjectSnapshot& o = s->objects.snapshot;
  if (o.map_word_b == 0) return;
  occlusion_map_rows(s, camera_lines, c->row_map);

  const int32_t used = occlusion_sat_used(o);
  uint8_t met[64] = {};
  for (int32_t es = 0; es < kEnemySlotCount && c->tracked_count < kMaxTrackedObjects; ++es) {
    const int32_t ob = o.enemy_object[es];
    const int32_t linked = o.enemy_d[es];
    const int32_t p = o.enemy_e[es];
    if (ob >= 64 || met[ob] || !o.present[ob] || (o.flags[ob] & 0x08)) continue;
    // Set before the cover tests, so a later slot with the same object is passed over even if this
    // one fails them.
    met[ob] = 1;
    if (!occlusion_cover_qualifies(o, linked, ob) || !occlusion_near(o, linked, ob)) continue;
    bool owns = false;
    // Without a sprite of its own in the table the object has nothing to hide.
    for (int32_t j = 0; j < used && !owns; ++j) owns = o.sat_object[j] == ob;
    if (!owns) continue;
    ++c->pairs;
    const bool partner = occlusion_cover_qualifies(o, p, ob) && occlusion_near(o, p, ob);

    occlusion_add_sprite_mask(c, s, ob, linked);
    if (partner) occlusion_add_sprite_mask(c, s, ob, p);

    // A partner one grid step beside the linked object gives the direction
    // the pair stands in; the enemy slot remembers it for later frames.
    int32_t dir_x = 0, dir_y = 0;
    const int32_t ddx = partner ? occlusion_x(o, p) - occlusion_x(o, linked) : 0;
    const int32_t ddy = partner ? occlusion_y(o, p) - occlusion_y(o, linked) : 0;
    // Accepts offsets of 0 or 8 on each axis but not 0 on both: (8, -8) gives direction (1, -1).
    if (partner && (ddx == 0 || std::abs(ddx) == 8) && (ddy == 0 || std::abs(ddy) == 8) && (ddx != 0 || ddy != 0)) {
      dir_x = occlusion_sign(ddx);
      dir_y = occlusion_sign(ddy);
      c->slot_object[es] = static_cast<uint8_t>(ob);
      c->slot_dir_x[es] = static_cast<int8_t>(dir_x);
      c->slot_dir_y[es] = static_cast<int8_t>(dir_y);
    } else if (c->slot_object[es] == ob) {
      // Used only while the slot still holds the same object, so a new object does not inherit the
      // old one's direction.
      dir_x = c->slot_dir_x[es];
      dir_y = c->slot_dir_y[es];
    }

    // Written in place before the count goes up; the loop condition guarantees that this entry
    // exists.
    TrackedObject& t = c->tracked[c->tracked_count];
    std::memset(&t, 0, sizeof t);
    t.object = ob;
    t.x = occlusion_x(o, ob);
    t.y = occlusion_y(o, ob);
    t.grid_x = occlusion_x(o, linked);
    t.grid_y = occlusion_y(o, linked) - 8;
    t.dir_x = dir_x;
    t.dir_y = dir_y;
    t.has_partner = partner ? 1 : 0;
    if (partner) {
      t.partner_x = occlusion_x(o, p);
      t.partner_y = occlusion_y(o, p) - 8;
    }
    t.sat_bound = 64;
    for (int32_t j = 0; j < used; ++j) {
      const int32_t owner = o.sat_object[j];
      const bool cover = owner == linked || (partner && owner == p);
      // hides marks the covers' sprites only, while sat_bound also takes in the object's own. With
      // covers at 7 and 9 and the object at 8, sat_bound is 7.
      if (cover) t.hides[j] = 1;
      if ((cover || owner == ob) && j < t.sat_bound) t.sat_bound = j;
    }
    if (t.sat_bound < 64) ++c->tracked_count;
  }
}

int32_t occlusion_grid_candidates(const TrackedObject* t, double x, double y, int32_t* gx_out, int32_t* gy_out) {
  int32_t xs[2], ys[2];
  int32_t nx = 1, ny = 1;
  const double u = (x - t->grid_x) / 8.0;
  // The small term makes a position just under a grid point, through rounding, count as on it.
  // Rounding down also works left of the origin: with grid_x 100, x 97 gives the points 92 and
  // 100.
  const double fu = std::floor(u + 1e-6);
  xs[0] = t->grid_x + 8 * static_cast<int32_t>(fu);
  if (std::fabs(u - fu) >= 1e-6) {
    xs[1] = xs[0] + 8;
    nx = 2;
  }
  const double v = (y - t->grid_y) / 8.0;
  const double fv = std::floor(v + 1e-6);
  ys[0] = t->grid_y + 8 * static_cast<int32_t>(fv);
  if (std::fabs(v - fv) >= 1e-6) {
    ys[1] = ys[0] + 8;
    ny = 2;
  }
  if (nx == 2 && ny == 2 && t->dir_x != 0 && t->dir_y != 0) {
    // Between grid points diagonally: only the diagonal the pair stands on.
    const bool falling = t->dir_x * t->dir_y >= 1;
    gx_out[0] = xs[0];
    gy_out[0] = falling ? ys[0] : ys[1];
    gx_out[1] = xs[1];
    gy_out[1] = falling ? ys[1] : ys[0];
    return 2;
  }
  // One, two or four points, so both output arrays need room for four.
  int32_t n = 0;
  for (int32_t i = 0; i < nx; ++i) {
    for (int32_t k = 0; k < ny; ++k) {
      gx_out[n] = xs[i];
      gy_out[n] = ys[k];
      ++n;
    }
  }
  return n;
}

int32_t occlusion_find_or_add(MaskCache* c, const FrameSnapshot* s, int32_t tracked, int32_t grid_x, int32_t grid_y) {
  if (tracked < 0 || tracked >= c->tracked_count) return -1;
  // Slots are only appended until the next prepare, so an index handed out stays valid for the
  // frame.
  const int32_t count = c->slot_count < kMaskSlots ? c->slot_count : kMaskSlots;
  for (int32_t i = 0; i < count; ++i) {
    if (c->key_x[i] == grid_x && c->key_y[i] == grid_y && c->key_object[i] == tracked) return i;
  }
  if (count >= kMaskSlots) {
    ++c->overflows;
    return -1;
  }
  const TrackedObject& t = c->tracked[tracked];
  OcclusionMask& m = c->slots[count];
  std::memset(&m, 0, sizeof m);
  // Cheapest and most exact source first: the masks of this frame's cover sprites, then the
  // carried ones, and the background only when neither has this object and point.
  bool found = occlusion_copy_sprite_mask(c->sprite_masks, c->sprite_mask_count, t.object, grid_x, grid_y, m.rows);
  if (found) {
    ++c->current_hits;
  } else {
    found = occlusion_copy_sprite_mask(c->carried, c->carried_count, t.object, grid_x, grid_y, m.rows);
    if (found) ++c->carried_hits;
  }
  if (!found) {
    const TileClassTable table = occlusion_tile_table(&s->objects.snapshot);
    int32_t empty = 1;
    // The empty result is not used: an empty mask keeps its slot too, so the next request for this
    // point finds it without computing again.
    occlusion_bg_mask(s, &table, s->vram, c->row_map, grid_x, grid_y, m.rows, &empty);
    ++c->computed;
  }
  // Only masks computed from the background count as fresh, not copied ones.
  c->fresh[count] = found ? 0 : 1;
  m.x = grid_x;
  // Undoes the 8 taken off the key: row 0 of the mask belongs to display line grid_y + 8.
  m.y = grid_y + 8;
  m.width = 16;
  m.height = 32;
  m.sat_bound = t.sat_bound;
  c->key_x[count] = grid_x;
  c->key_y[count] = grid_y;
  c->key_object[count] = tracked;
  c->slot_count = count + 1;
  return count;
}

int32_t occlusion_ring_masks(const FrameSnapshot* s, const FrameSnapshot* vram_source_or_null,
                             const uint8_t camera_lines[kFrameLines], const ScreenBox* boxes, int32_t box_count,
                             uint8_t flags[64], OcclusionMask* out) {
  const ObjectFrameState& state = s->objects;
  const ObjectSnapshot* o = nullptr;
  if (state.mode != kObjectStateNone) {
    o = &state.snapshot;
  } else if (state.displayed_valid) {
    o = &state.displayed;
  }
  // -1 means there is no object state to work from, unlike 0, which means no object met a box.
  if (o == nullptr || o->map_word_b == 0) return -1;
  const TileClassTable table = occlusion_tile_table(o);
  const uint16_t* vram = vram_source_or_null != nullptr ? vram_source_or_null->vram : s->vram;

  int32_t row_map[kMaskRowMapSize];
  occlusion_map_rows(s, camera_lines, row_map);
  // The frame line showing each sprite line (sprites on).
  int32_t sprite_map[kMaskRowMapSize];
  for (int32_t& v : sprite_map) v = -1;
  for (int32_t l = 0; l < kFrameLines; ++l) {
    const LineState& line = s->lines[l];
    // Gaps stay -1 here, unlike in row_map: a sprite row without a shown line must not count as
    // touching a box.
    if (line.shown && (line.control & 0x40)) sprite_map[line.display_line & (kMaskRowMapSize - 1)] = l;
  }

  const int32_t used = occlusion_sat_used(*o);
  uint8_t matched[64] = {};
  int32_t count = 0;
  for (int32_t i = 0; i < 64; ++i) {
    if (!o->present[i] || (o->flags[i] & 0x27) != 0x22 || ((o->anim[i] - 64) & 0xFF) > 31) continue;
    uint8_t local[64] = {};
    int32_t lowest = 64;
    bool overlaps = false;
    for (int32_t j = 0; j < used; ++j) {
      if (o->sat_object[j] != i) continue;
      int32_t e = 0;
      while (e < 64 && (matched[e] || std::memcmp(&s->sat[e * 4], o->sat[j], sizeof o->sat[j]) != 0)) ++e;
      if (e == 64) continue;
      matched[e] = 1;
      local[e] = 1;
      if (e < lowest) lowest = e;
      const uint16_t* entry = &s->sat[e * 4];
      const int32_t sx = entry[1] & 0x3FF;
      const int32_t top = static_cast<int32_t>(entry[0] & 0x3FF) - 64;
      const int32_t height = kSpriteHeights[(entry[3] >> 12) & 3];
      const int32_t width = (entry[3] & 0x0100) ? 32 : 16;
      // Rows above the display are skipped, since a negative row would wrap to the far end of the
      // map.
      for (int32_t row = top < 0 ? 0 : top; row < top + height && !overlaps; ++row) {
        const int32_t l = sprite_map[row & (kMaskRowMapSize - 1)];
        if (l < 0) continue;
        // Turns sprite x, which has an offset of 32, into a picture column: sx 72 on a line
        // starting at 24 gives 64. Both the sprite's range and the box's include their end
        // columns.
        const int32_t left = sx - 32 + s->lines[l].start;
        const int32_t right = left + width - 1;
        for (int32_t b = 0; b < box_count && !overlaps; ++b) {
          const ScreenBox& box = boxes[b];
          overlaps = l >= box.first_line && l <= box.last_line && left <= box.x1 && right >= box.x0;
        }
      }
    }
    if (!overlaps) continue;
    // Added with OR, so the caller must clear flags beforehand. This comes before the room test,
    // so sprites are flagged even when out is full.
    for (int32_t e = 0; e < 64; ++e) flags[e] |= local[e];
    if (count >= kMaskSlots) continue;
    OcclusionMask& m = out[count++];
    std::memset(&m, 0, sizeof m);
    int32_t empty = 1;
    const int32_t x = occlusion_x(*o, i);
    const int32_t y = occlusion_y(*o, i);
    // Takes y - 8 as occlusion_find_or_add does with grid_y, so row 0 lands on the object's own y,
    // stored as m.y.
    occlusion_bg_mask(s, &table, vram, row_map, x, y - 8, m.rows, &empty);
    m.x = m.draw_x = x;
    m.y = m.draw_y = y;
    m.width = 16;
    m.height = 32;
    m.sat_bound = lowest;
  }
  return count;
}
