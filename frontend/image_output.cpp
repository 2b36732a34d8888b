// Image output: the output rectangle, uploads, timed presents and screen dumps.
#include "frontend/image_output.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/present.h"
#include "frontend/window_state.h"
#include "game/enh.h"
#include "picture/layout.h"

namespace {

// Turns a finished picture into what the window shows and, on request, into numbered BMP files.
// The assemble and motion functions build a cropped or full layout in a pixel buffer, and
// output_copy_rows uploads pixels to a texture. Drawing then stacks image, HUD band and menu,
// reads the result back for a dump and presents it, with timing if asked. ImageOutput holds the
// timing statistics and the dumps kept in memory until output_save_dumps writes them. The upload
// buffer and that record are shared statics without a lock.
constexpr double kTvClocks = 3.5;
constexpr uint64_t kNsPerMs = 1000000;

// Uploads allocate nothing: one buffer for the largest image.
uint32_t g_upload[kUploadWidth * kUploadHeight];
ImageOutput g_output;

// Rounds up for non-negative a and positive b: 1920 over 256 is 7.5 and gives (1920 + 255) / 256 =
// 8.
int ceil_div(int a, int b) { return (a + b - 1) / b; }

int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// Whole milliseconds, rounded down, so 2.9 ms falls in bucket 2. The last bucket collects
// everything longer.
int64_t ms_bucket(uint64_t ns) {
  uint64_t ms = ns / kNsPerMs;
  return ms >= kOutputHistogramBuckets - 1 ? kOutputHistogramBuckets - 1 : static_cast<int64_t>(ms);
}

void centre(OutputRect* rect, int win_w, int win_h) {
  rect->x = (win_w - rect->w) / 2;
  rect->y = (win_h - rect->h) / 2;
}

// Takes over the surface: it is either kept for output_save_dumps or written and destroyed here.
// Keeping it avoids disk writes while the game runs. When the count or byte limit is reached, or
// memory for the list or path runs out, the dump is written at once instead of being lost.
void keep_or_write(ImageOutput* out, SDL_Surface* surface, const char* path) {
  const uint64_t bytes = static_cast<uint64_t>(surface->pitch) * static_cast<uint64_t>(surface->h);
  if (out->kept == nullptr) out->kept = static_cast<ScreenDump*>(std::calloc(kDumpKeepMax, sizeof(ScreenDump)));
  char* copy = out->kept != nullptr ? static_cast<char*>(std::malloc(std::strlen(path) + 1)) : nullptr;
  if (copy != nullptr && out->kept_count < kDumpKeepMax && out->kept_bytes + bytes <= kDumpKeepBytes) {
    std::strcpy(copy, path);
    out->kept[out->kept_count++] = ScreenDump{surface, copy};
    out->kept_bytes += bytes;
    return;
  }
  std::free(copy);
  if (output_write_dump(surface, path) != 0) ++out->dump_failures;
  SDL_DestroySurface(surface);
}

}  // namespace

ImageOutput* image_output() { return &g_output; }

void output_init(ImageOutput* out, const char* dump_folder, int32_t dump_first, int32_t dump_count) {
  // Must come before the memset, which would wipe the pointer. The record has to be zeroed or
  // already initialised, as free would otherwise get garbage.
  std::free(out->kept);
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  // Only the pointer is stored, so the folder string must outlive the dumps.
  out->dump_folder = dump_folder;
  out->dump_first = dump_first;
  out->dump_count = dump_count;
  // No frame has this number, so a first dump at counter 0 is not taken for a repeat.
  out->dump_last_counter = -1;
  // As for --coverage, the folder is made when it is not there.
  if (dump_folder != nullptr) SDL_CreateDirectory(dump_folder);
}

void output_rect(int win_w, int win_h, int src_w, int src_h, int clocks_per_pixel, const DisplaySettings* settings,
                 OutputRect* rect, int* fx, int* fy) {
  *rect = OutputRect{0, 0, win_w, win_h};
  *fx = *fy = 1;
  // An empty source leaves the whole window as the rectangle and both factors at 1, and avoids
  // dividing by zero below.
  if (src_w <= 0 || src_h <= 0) return;
  const bool integer = settings->integer_scale != 0;
  // Aspect 2 fills the window, each axis on its own. With integer scaling a 256x224 source in
  // 1920x1080 gets factors 7 and 4, so 1792x896. An axis smaller than the source, or without
  // integer scaling, takes the full window and a factor rounded up.
  if (settings->aspect == 2) {
    if (integer && win_w >= src_w) {
      *fx = win_w / src_w;
      rect->w = src_w * *fx;
    } else {
      *fx = ceil_div(win_w, src_w);
      rect->w = win_w;
    }
    if (integer && win_h >= src_h) {
      *fy = win_h / src_h;
      rect->h = src_h * *fy;
    } else {
      *fy = ceil_div(win_h, src_h);
      rect->h = win_h;
    }
    if (*fx < 1) *fx = 1;
    if (*fy < 1) *fy = 1;
    centre(rect, win_w, win_h);
    return;
  }
  // Width of one source pixel relative to its height. Aspect 1 means square pixels; otherwise 4
  // clocks per pixel give 4 / 3.5 = 1.143.
  const double pixel_aspect = settings->aspect == 1 ? 1.0 : clocks_per_pixel / kTvClocks;
  if (integer) {
    // Tries the largest vertical factor first. For 256x224 at 4 clocks in 1920x1080, n = 4 gives l
    // = round(4.57) = 5 and a 1280x896 image at (320, 92). If not even n = 1 fits, the fractional
    // scaling below is used.
    for (int n = win_h / src_h; n >= 1; --n) {
      int l = round_half_away(n * pixel_aspect);
      if (l < 1) l = 1;
      if (src_w * l <= win_w) {
        *fx = l;
        *fy = n;
        rect->w = src_w * l;
        rect->h = n * src_h;
        centre(rect, win_w, win_h);
        return;
      }
    }
  }
  // Fits the full window width first and falls back to the full height if that is too tall. The
  // same source gives a = 1.306: height 1470 exceeds 1080, so the image becomes 1411x1080. Its
  // factors round up to 6 and 5, which makes the enlarged source at least as big as the rectangle.
  const double a = src_w * pixel_aspect / src_h;
  int height = round_half_away(win_w / a);
  int width = win_w;
  if (height > win_h) {
    height = win_h;
    width = round_half_away(win_h * a);
  }
  rect->w = width;
  rect->h = height;
  centre(rect, win_w, win_h);
  *fx = ceil_div(width, src_w);
  *fy = ceil_div(height, src_h);
  if (*fx < 1) *fx = 1;
  if (*fy < 1) *fy = 1;
}

// Gives the menu the image's width and line height, then shrinks it to leave a twentieth of the
// window free above and below. For a 1411x1080 image at x 254 in a 1080-line window, with 224 menu
// lines over 224 image lines, the height drops from 1080 to 972, the width to 1269, and the box
// lands at (325, 54).
OutputRect output_menu_box(const OutputRect* image, int win_h, int out_h, int menu_lines) {
  OutputRect box{image->x, 0, image->w, out_h > 0 ? menu_lines * image->h / out_h : 0};
  const int margin = win_h / 20;
  const int room = win_h - 2 * margin;
  if (box.h > room) {
    // The width is scaled first because it needs the old height.
    box.w = box.w * room / box.h;
    box.h = room;
    box.x = image->x + (image->w - box.w) / 2;
  }
  box.y = image->y + (image->h - box.h) / 2;
  if (box.y < margin) box.y = margin;
  else if (box.y + box.h > win_h - margin) box.y = win_h - margin - box.h;
  return box;
}

// Uploads the image with its last column and row repeated once, so filtering at the right and
// bottom edges blends with the same colour and not with stale texels. At the buffer's full width
// or height there is no room and that edge is left out. The texture must be large enough for the
// extra column and row.
int output_copy_rows(SDL_Texture* texture, const uint32_t* pixels, int width, int height) {
  if (width < 1 || height < 1 || width > kUploadWidth || height > kUploadHeight) return -1;
  const int stride = width < kUploadWidth ? width + 1 : width;
  const int rows = height < kUploadHeight ? height + 1 : height;
  for (int y = 0; y < height; ++y) {
    uint32_t* row = g_upload + static_cast<size_t>(y) * stride;
    std::memcpy(row, pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * sizeof(uint32_t));
    if (stride > width) row[width] = row[width - 1];
  }
  if (rows > height) {
    // Copies a row that is already widened, which fills the corner as well.
    std::memcpy(g_upload + static_cast<size_t>(height) * stride, g_upload + static_cast<size_t>(height - 1) * stride,
                static_cast<size_t>(stride) * sizeof(uint32_t));
  }
  SDL_Rect rect{0, 0, stride, rows};
  return SDL_UpdateTexture(texture, &rect, g_upload, stride * static_cast<int>(sizeof(uint32_t))) ? 0 : -1;
}

// The HUD background below a cropped view, from the image's bottom edge to
// the window's, in the layout's colour faded and brightened like the band
// inside the image.
static void draw_hud_band(SDL_Renderer* renderer, const ViewLayout* layout, const OutputRect& rect, int win_h) {
  if (!layout || !layout->cropped || rect.y + rect.h >= win_h || layout->hud_colour == 0) return;
  // The colour is treated as a 1x1 image and passed through the picture's own fade and brightness
  // routines.
  uint32_t colour = layout_hud_colour(layout->hud_colour, 1.0);
  layout_fade(&colour, 1, 1, 1, 1, kLayoutNoWindow, kLayoutNoWindow, layout->fade,
              layout->fade_table_valid ? layout->fade_table : nullptr);
  layout_brighten(&colour, 1, 1, 1, layout->brightness);
  const SDL_FColor c{static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f,
                     1.0f};
  // 33 pairs of top and bottom points bound 32 quads, hence the division by 32: j = 0 is the left
  // edge and j = 32 the right.
  constexpr int kPairs = 33;
  SDL_Vertex vertices[2 * kPairs];
  int indices[6 * (kPairs - 1)];
  const float top = static_cast<float>(rect.y + rect.h);
  const float bottom = static_cast<float>(win_h);
  for (int j = 0; j < kPairs; ++j) {
    const float x = static_cast<float>(rect.x) + static_cast<float>(rect.w) * static_cast<float>(j) / 32.0f;
    vertices[2 * j] = SDL_Vertex{{x, top}, c, {0.0f, 0.0f}};
    vertices[2 * j + 1] = SDL_Vertex{{x, bottom}, c, {0.0f, 0.0f}};
  }
  for (int j = 0; j < kPairs - 1; ++j) {
    const int a = 2 * j;
    // Two triangles per quad, sharing the edge between a + 1 and a + 2.
    const int quad[6] = {a, a + 1, a + 2, a + 2, a + 1, a + 3};
    std::memcpy(&indices[6 * j], quad, sizeof quad);
  }
  SDL_RenderGeometry(renderer, nullptr, vertices, 2 * kPairs, indices, 6 * (kPairs - 1));
}

void output_draw_image(ImageOutput* out, WindowState* window, SDL_Texture* texture, int out_w, int out_h, int fx,
                       int fy, int clocks_per_pixel, SDL_Texture* menu_texture, int menu_lines,
                       const ViewLayout* layout) {
  SDL_Renderer* renderer = window->renderer;
  const DisplaySettings* settings = &window->display;
  if (out->frame_timing) pacing_sample_gpu_time(renderer, 1);
  if (fy >= 1) {
    present_supersampled_frame(&window->present, renderer, texture, out_w, out_h, fx, fy, clocks_per_pixel, settings);
  } else {
    present_game_frame(&window->present, renderer, texture, out_w, out_h, fx, clocks_per_pixel, settings);
  }
  int win_w = 0, win_h = 0;
  SDL_GetCurrentRenderOutputSize(renderer, &win_w, &win_h);
  OutputRect rect;
  int rx = 1, ry = 1;
  // Only the rectangle is needed here, to place the band and the menu; the factors it returns are
  // dropped.
  output_rect(win_w, win_h, out_w, out_h, clocks_per_pixel, settings, &rect, &rx, &ry);
  draw_hud_band(renderer, layout, rect, win_h);
  if (menu_texture != nullptr && out_h > 0) {
    const OutputRect box = output_menu_box(&rect, win_h, out_h, menu_lines);
    const SDL_FRect dst{static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.w),
                        static_cast<float>(box.h)};
    present_overlay(&window->present, renderer, menu_texture, out_w, menu_lines, menu_lines, &dst, settings);
  }
  // The read-back must come before the present, after which the back buffer's contents are no
  // longer defined.
  output_capture_dump(out, renderer);
  output_present(out, renderer);
}

void output_present(ImageOutput* out, SDL_Renderer* renderer) {
  if (!out->timed_request) {
    SDL_RenderPresent(renderer);
    return;
  }
  // The request holds for one present; the caller sets it again for each one to be timed.
  out->timed_request = 0;
  // Hands the queued draw commands over first, so that their cost counts as drawing and not as
  // presenting.
  SDL_FlushRenderer(renderer);
  uint64_t now = SDL_GetTicksNS();
  const uint64_t drawing = now - out->draw_start_ns;
  ++out->timed_presents;
  out->draw_sum_ns += drawing;
  if (drawing > out->draw_max_ns) out->draw_max_ns = drawing;
  if (drawing > 3 * kNsPerMs) ++out->draw_over_3ms;
  // Redraws of an old frame count in the totals but stay out of this histogram.
  if (out->new_frame) ++out->draw_histogram[ms_bucket(drawing)];
  if (now < out->planned_present_ns) {
    SDL_DelayPrecise(out->planned_present_ns - now);
    now = SDL_GetTicksNS();
  }
  // Taken after the wait, so the present histogram does not include the time slept.
  const uint64_t start = now;
  SDL_RenderPresent(renderer);
  const uint64_t end = SDL_GetTicksNS();
  ++out->present_histogram[ms_bucket(end - start)];
  // Swap-chain statistics need Direct3D 11: not on this platform.
  if (out->present_hook != nullptr) {
    out->present_hook(out->present_ctx, start, end, static_cast<double>(drawing), out->new_frame);
  }
}

// Does not destroy the surface; that stays with the caller.
int output_write_dump(SDL_Surface* surface, const char* path) {
  if (!SDL_SaveBMP(surface, path)) {
    std::printf("--screen-dump: could not write %s: %s\n", path, SDL_GetError());
    return -1;
  }
  return 0;
}

void output_capture_dump(ImageOutput* out, SDL_Renderer* renderer) {
  if (out->dump_folder == nullptr) return;
  const int64_t counter = out->dump_counter;
  // The range is half open: first 100 with count 3 dumps counters 100, 101 and 102. The sum is
  // made in 64 bits so that large settings cannot overflow.
  if (counter < out->dump_first || counter >= static_cast<int64_t>(out->dump_first) + out->dump_count) return;
  // Presenting the same counter again numbers the files, as in q000100_0.bmp and then
  // q000100_1.bmp. A failed read-back still uses up its number.
  out->dump_repeat = counter == out->dump_last_counter ? out->dump_repeat + 1 : 0;
  out->dump_last_counter = static_cast<int32_t>(counter);
  SDL_Surface* surface = SDL_RenderReadPixels(renderer, nullptr);
  if (surface == nullptr) return;  // a failed read-back skips the dump
  char path[kDumpPathSize];
  int length = std::snprintf(path, sizeof(path), "%s/%c%06ld_%ld.bmp", out->dump_folder, out->dump_menu ? 'm' : 'q',
                             static_cast<long>(counter), static_cast<long>(out->dump_repeat));
  // snprintf returns the length it needed, so a value at or above the buffer size means the path
  // was cut.
  if (length < 0 || length >= static_cast<int>(sizeof(path))) {
    std::printf("--screen-dump: the path in %s is too long\n", out->dump_folder);
    ++out->dump_failures;
    SDL_DestroySurface(surface);
    return;
  }
  keep_or_write(out, surface, path);
}

int output_save_dumps(ImageOutput* out) {
  int failures = 0;
  for (int i = 0; i < out->kept_count; ++i) {
    if (output_write_dump(out->kept[i].surface, out->kept[i].path) != 0) ++failures;
    SDL_DestroySurface(out->kept[i].surface);
    std::free(out->kept[i].path);
    // Clears the freed pointers. The list itself stays allocated for later dumps until output_init
    // frees it.
    out->kept[i] = ScreenDump{};
  }
  out->kept_count = 0;
  out->kept_bytes = 0;
  out->dump_failures += failures;
  return failures;
}

// Returns the output scale, or 0 when no layout applies. An uncropped layout gives 1; a cropped
// one gives 2 for scale code 2, 4 for code 3 and 1 for the rest.
int output_build_layout(const ViewState* view, int crop, int hud_background, int width, int height,
                        ViewLayout* layout) {
  if (!layout_build(static_cast<CropMode>(crop), view, width, height, layout)) return 0;
  layout->hud_colour = hud_background;
  layout->fade = view->fade;
  if (!layout->cropped) return 1;
  return layout->scale_code == 2 ? 2 : (layout->scale_code == 3 ? 4 : 1);
}

void output_compose_layout(const uint32_t* pixels, int width, int source_scale, const ViewLayout* layout,
                           uint32_t* output, int scale, const EnhancementState* enhancements, const double* pos_x,
                           const double* pos_y) {
  layout_compose(pixels, width, source_scale, layout, output, scale);
  const uint8_t* table = layout->fade_table_valid ? layout->fade_table : nullptr;
  const int stride = layout->out_width * scale;
  // The popups of a squeezed HUD, at the output scale inside the view's
  // first rectangle.
  if (enhancements != nullptr && enhancements->overlays.count > 0 && enhancements->popups_squeezed &&
      layout->cropped && scale == 4 && source_scale == 1 && layout->rect_count > 0) {
    // Shifting by dst minus src moves popups from source to output coordinates. The clip is in
    // output pixels: with scale 4, a rectangle at x 8 and 240 wide runs from 32 to 992.
    const LayoutRect& r = layout->rects[0];
    const int32_t clip[4] = {scale * r.dst_x, scale * r.dst_y, scale * (r.dst_x + r.width),
                             scale * (r.dst_y + r.height)};
    enh_blend_overlays(enhancements, pos_x, pos_y, output, stride, scale, scale * (r.dst_x - r.src_x),
                       scale * (r.dst_y - r.src_y), clip, kOverlayMaskPopups);
  }
  // A cropped view lies inside the playfield: only the HUD band below it
  // fades. The uncropped layouts keep the playfield at their fade origin.
  if (layout->cropped) {
    // Starts at the first row under the view: with view_height 192 and scale 4, that is output row
    // 768.
    layout_fade(output + static_cast<int64_t>(layout->view_height) * scale * stride, stride, layout->out_width,
                layout->out_height - layout->view_height, scale, kLayoutNoWindow, kLayoutNoWindow, layout->fade,
                table);
  } else {
    layout_fade(output, stride, layout->out_width, layout->out_height, scale, layout->fade_origin_x,
                layout->fade_origin_y, layout->fade, table);
  }
}

int output_assemble_image(const uint32_t* pixels, int width, int height, const ViewState* view, int crop,
                          int hud_background, int assemble, uint32_t* output, ViewLayout* layout,
                          const EnhancementState* enhancements, const double* pos_x, const double* pos_y) {
  // A result of 0 means output holds no image and the caller still has to use its own pixels.
  if (!assemble) return 0;
  const int scale = output_build_layout(view, crop, hud_background, width, height, layout);
  if (scale > 0) output_compose_layout(pixels, width, 1, layout, output, scale, enhancements, pos_x, pos_y);
  return scale;
}

int output_motion_image(uint32_t* image, int width, int height, const ViewState* view, int crop,
                        int hud_background, int assemble, uint32_t* output, ViewLayout* layout) {
  // Only the success of the layout matters here: the image is already at kMotionScale and is
  // composed at that scale whatever the layout suggests.
  if (assemble && output_build_layout(view, crop, hud_background, width, height, layout) > 0) {
    output_compose_layout(image, width, kMotionScale, layout, output, kMotionScale);
    return kMotionScale;
  }
  // Without a layout the fade is applied to the image in place, and 0 tells the caller to show
  // that image.
  layout_fade(image, width * kMotionScale, width, height, kMotionScale, kPlayfieldX, kPlayfieldY, view->fade,
              view->fade_table_valid ? view->fade_table : nullptr);
  return 0;
}
