// The preparation's sprite ring step: in the Fill view with its HUD
// squeezed, the images the box redraw needs for the frame's window boxes.
#pragma once

struct EquipmentCache;
struct FrameSlot;
struct PrepInput;
struct PrepState;
struct PresentationParams;

// Whether the frame runs the ring: the capture fixes applied and the Fill
// view squeezes the HUD at the output's aspects.
bool prep_ring_wanted(const PrepInput* in, const PresentationParams* params, bool fixes);

// After the view state's update. Wanted: the view's stored boxes, moved
// into frame pixels, go to ring_redraw with the camera lines of the
// snapshot's object state and, for a boxed frame, the snapshot drawn
// background-only; the slot's ring images become the view's and the
// tracker takes the ring's masks for this frame. Not wanted: the ring and
// the tracker's ring masks are cleared. equipment is the cache the frame's
// picture was drawn with, or null.
void prep_ring_step(PrepState* prep, FrameSlot* s, bool wanted, EquipmentCache* equipment);
