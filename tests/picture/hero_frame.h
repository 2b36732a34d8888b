// A hand-made frame with the hero: plain_frame plus a 16 x 32 sprite of
// colour 5 everywhere (in front, palette 14, white) at SAT index
// kHeroFrameSat, written by the hero object, with art set 1, nothing worn
// and palette 14 unchanged. With the equipment fixture the hero draws record
// 0 (animation byte 16).
#pragma once
#include <cstring>

#include "tests/picture/hand_frame.h"

constexpr int kHeroFrameSat = 3;
constexpr int kHeroFrameObject = 5;
constexpr int kHeroFrameX = 40;
constexpr int kHeroFrameY = 50;

inline void hero_frame(FrameSnapshot* s) {
  plain_frame(s);
  for (int w = 0; w < 256; ++w) {
    s->vram[0x2000 + w] = ((w & 63) < 16 || ((w & 63) >= 32 && (w & 63) < 48)) ? 0xFFFF : 0;
  }
  s->palette[0x100 + 14 * 16 + 5] = 0x1FF;
  s->sat[kHeroFrameSat * 4 + 0] = kHeroFrameY + 64;
  s->sat[kHeroFrameSat * 4 + 1] = kHeroFrameX + 32;
  s->sat[kHeroFrameSat * 4 + 2] = 0x2000 / 32;
  s->sat[kHeroFrameSat * 4 + 3] = 0x1000 | 0x80 | 14;
  s->objects.mode = kObjectStateDisplayed;
  std::memset(s->objects.snapshot.sat_object, kNoObject, sizeof s->objects.snapshot.sat_object);
  s->objects.snapshot.hero = kHeroFrameObject;
  s->objects.snapshot.sat_object[kHeroFrameSat] = kHeroFrameObject;
  s->objects.snapshot.anim[kHeroFrameObject] = 16;
  s->hero_equipment = {kNoEquipment, kNoEquipment, kNoEquipment, 1};
  s->hero_fades[1].kind = kHeroFadeReference;
  for (int v = 0; v < 8; ++v) s->hero_fades[1].levels[v] = static_cast<uint8_t>(v);
}
