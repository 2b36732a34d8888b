// The preparation's steps of the border crop: the view state's inputs from
// the frame (screen kind, fade, the game windows' boxes), its per-frame
// update with the fade and the whole-playfield request, and the camera.
#pragma once
#include <cstdint>

#include "picture/view_state.h"

struct FadeSnapshot;
struct FrameSnapshot;
struct PresentationParams;
struct PrepInput;

// The frame's inputs. snapshot is the slot's snapshot when the capture
// fixes applied (its windows give up to 8 boxes), else null.
void prep_view_inputs(ViewState* view, const PrepInput* in, const FrameSnapshot* snapshot);

// The per-frame update, then the fade (smoothed when smooth_fades is set)
// and the whole-playfield request.
void prep_view_update(ViewState* view, int32_t width, int32_t height, int32_t smooth_fades);

// The pixel aspect (1 square, else clocks per pixel / 3.5) and display
// aspect (-1 stretch, 0 unknown, else width / height) of the output.
void prep_view_aspects(const PrepInput* in, const PresentationParams* params, double* pixel_aspect,
                       double* display_aspect);
// The same from a frame's clocks per pixel, the aspect setting and the
// render output's size (the options menu's view record).
void prep_view_aspects_for(int32_t clocks_per_pixel, int32_t aspect, int32_t output_width, int32_t output_height,
                           double* pixel_aspect, double* display_aspect);

// The HUD capture and counter, the aspects the output is shown with, and the
// pan that follows the windows.
void prep_view_follow(ViewState* view, const PrepInput* in, const PresentationParams* params);


// The view state's fade level (0..7) and added steps (0..7) from a fade
// snapshot's newest fade.
int32_t prep_fade_level(const FadeSnapshot* fade);
int32_t prep_brighten_steps(const FadeSnapshot* fade);
