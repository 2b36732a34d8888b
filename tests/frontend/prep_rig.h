// A frame preparation on its own for the tests: the published frame, the
// hand-over's mutex and semaphore, and the PrepState started inline or with
// its thread.
#pragma once
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "frontend/prep.h"
#include "frontend/publish.h"

struct PrepRig {
  FrameHandshake handshake{};
  std::unique_ptr<PublishedFrame> published{new PublishedFrame()};
  std::unique_ptr<PrepState> prep{new PrepState()};

  bool start(int prep_inline, const char* hashes = nullptr) {
    handshake.frame_ready_semaphore = SDL_CreateSemaphore(0);
    handshake.frame_mutex = SDL_CreateMutex();
    testing::internal::CaptureStdout();
    const int result = prep_start(prep.get(), &handshake, published.get(), prep_inline, 1, hashes);
    testing::internal::GetCapturedStdout();
    return result == 0 && handshake.frame_ready_semaphore && handshake.frame_mutex;
  }
  ~PrepRig() {
    prep_stop_thread(prep.get());
    prep_free(prep.get());
    if (handshake.frame_ready_semaphore) SDL_DestroySemaphore(handshake.frame_ready_semaphore);
    if (handshake.frame_mutex) SDL_DestroyMutex(handshake.frame_mutex);
  }
  // What the game thread's publication does for a frame of this size.
  void publish(int width, int height, uint32_t seed) {
    SDL_LockMutex(handshake.frame_mutex);
    PublishedFrame* f = published.get();
    f->width = width;
    f->height = height;
    f->clocks_per_pixel = 4;
    for (int i = 0; i < width * height; ++i) f->pixels[i] = 0xFF000000u | (seed * 2654435761u + i * 40503u);
    f->counter += 1;
    SDL_UnlockMutex(handshake.frame_mutex);
    publish_signal_once(prep->prep_semaphore);
  }
  // The published snapshot's own image (256 wide) as the frame, taken into a
  // slot and prepared with smooth motion on: the slot, or -1 when none is taken.
  int prepare_snapshot_frame(int height, int frame_capture_on) {
    PublishedFrame* f = published.get();
    f->width = 256;
    f->height = height;
    f->clocks_per_pixel = 4;
    f->counter = 1;
    std::memcpy(f->pixels, f->snapshot.image, sizeof(uint32_t) * 256 * static_cast<size_t>(height));
    PresentationParams params{};
    params.frame_capture_on = frame_capture_on;
    params.display.smooth_motion = 1;
    return take_and_fill(params);
  }
  // The published frame taken into a slot and prepared for params: the
  // slot, or -1 when none is taken.
  int take_and_fill(const PresentationParams& params) {
    const int slot = prep_take_frame(prep.get(), 1);
    if (slot >= 0) prep_fill_slot(prep.get(), slot, &params);
    return slot;
  }
};

// What the window thread asks of a slot with border crop `crop` on a
// 1152 x 960 output that can show the assembled image.
inline PresentationParams cropped_output_params(int crop) {
  PresentationParams params{};
  params.display.crop = crop;
  params.output_width = 1152;
  params.output_height = 960;
  params.has_assembled_texture = 1;
  return params;
}
