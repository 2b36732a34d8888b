// The preparation's steps of the enemy HP bars and reward popups: the
// per-frame update on the slot's snapshot, and the blend of the overlays
// into the working image at scale 1 (popups wait for the output scale while
// the Fill view squeezes the HUD).
#pragma once
#include <cstdint>

#include "game/enhancement_state.h"

struct FrameSnapshot;
struct PrepInput;
struct PresentationParams;

// With either enhancement on, the capture fixes applied and the playfield
// screen: enh_update on the snapshot; otherwise the state is cleared.
void prep_enh_update(EnhancementState* e, FrameSnapshot* snapshot, const PrepInput* in,
                     const PresentationParams* params, bool fixes);

// Marks the popups squeezed for the Fill view's squeezed HUD on the
// playfield screen (when the frame gets its assembled image), then blends
// what belongs at scale 1 into image.
void prep_enh_blend(EnhancementState* e, const PrepInput* in, const PresentationParams* params, uint32_t* image,
                    int32_t width, int32_t height);
