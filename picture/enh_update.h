// The per-frame step of the enemy HP bars and reward popups: from a captured
// frame's object state, the bar timers and sprite boxes of the enemy slots,
// the popups of the frame's rewards, and the overlay list to draw. Runs on
// the preparing thread, once per prepared frame.
#pragma once
#include <cstdint>

#include "game/enh.h"
#include "picture/frame_snapshot.h"
#include "picture/motion_params.h"
#include "picture/motion_tracker.h"

// Only with an enhancement on, the frame's snapshot and the playfield
// screen; otherwise the preparation calls enh_clear.
void enh_update(EnhancementState* e, const FrameSnapshot* s);

// New popups for the frame's rewards, each at its enemy's sprite.
void enh_spawn_popups(EnhancementState* e, const FrameSnapshot* s);

// Where each overlay is at one display time of smooth motion: an HP bar
// moves with its object's first sprite, a popup with the camera.
void enh_place_overlays(const EnhancementState* e, const FrameSnapshot* s, const MotionParams* params,
                        double pos_x[kOverlayMax], double pos_y[kOverlayMax]);

// The smooth-motion image at 4x (width x 4 by height x 4 pixels) with the
// overlays at their places for fraction f of the way to the frame.
void enh_blend_motion_image(const EnhancementState* e, MotionTracker* t, const FrameSnapshot* s, double f,
                            uint32_t* image);
