// Image output: the output rectangle, the options menu's box, uploads with
// their size checks, screen dumps read back from a renderer, and the CPU
// smooth-motion image with and without a layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/image_output.h"
#include "frontend/present.h"
#include "game/enh.h"
#include "picture/layout.h"
#include "picture/view_layout.h"
#include "picture/view_state.h"
#include "tests/picture/view_state_fixture.h"
#include "tests/support/disc_fixture.h"

namespace {

DisplaySettings display(int aspect, int integer) {
  DisplaySettings d{};
  d.aspect = aspect;
  d.integer_scale = integer;
  return d;
}

TEST(ImageOutputRect, TableOfWindowsScalesAndAspects) {
  struct Row {
    int win_w, win_h, src_w, src_h, cpp, aspect, integer;
    OutputRect rect;
    int fx, fy;
  };
  const Row rows[] = {
      // TV pixels (4 clocks / 3.5) fill the start-up window exactly.
      {878, 726, 256, 242, 4, 0, 0, {0, 0, 878, 726}, 4, 3},
      // Wider than the picture: full height, centred.
      {1920, 1080, 256, 242, 4, 0, 0, {307, 0, 1306, 1080}, 6, 5},
      // Integer scale: 4 lines per line, round(4 x 8/7) = 5 columns per pixel.
      {1920, 1080, 256, 242, 4, 0, 1, {320, 56, 1280, 968}, 5, 4},
      {1920, 1080, 256, 242, 4, 1, 1, {448, 56, 1024, 968}, 4, 4},
      {1920, 1080, 512, 242, 2, 0, 1, {448, 56, 1024, 968}, 2, 4},
      // Integer scale in a window smaller than the picture: the plain fit.
      {200, 200, 256, 242, 4, 0, 1, {0, 17, 200, 165}, 1, 1},
      // Integer scale where the widest n does not fit: a smaller n.
      {1100, 1080, 256, 242, 4, 0, 1, {166, 177, 768, 726}, 3, 3},
      // Stretch fills the window and reports the ceiling factors...
      {1000, 700, 256, 242, 4, 2, 0, {0, 0, 1000, 700}, 4, 3},
      // ...or, with integer scale, whole multiples per axis, centred.
      {1000, 700, 256, 242, 4, 2, 1, {116, 108, 768, 484}, 3, 2},
      // Square pixels, taller window.
      {800, 1000, 256, 242, 4, 1, 0, {0, 122, 800, 756}, 4, 4},
  };
  for (const Row& r : rows) {
    DisplaySettings d = display(r.aspect, r.integer);
    OutputRect rect{};
    int fx = 0, fy = 0;
    output_rect(r.win_w, r.win_h, r.src_w, r.src_h, r.cpp, &d, &rect, &fx, &fy);
    SCOPED_TRACE(testing::Message() << r.win_w << "x" << r.win_h << " aspect " << r.aspect << " integer "
                                    << r.integer);
    EXPECT_EQ(rect.x, r.rect.x);
    EXPECT_EQ(rect.y, r.rect.y);
    EXPECT_EQ(rect.w, r.rect.w);
    EXPECT_EQ(rect.h, r.rect.h);
    EXPECT_EQ(fx, r.fx);
    EXPECT_EQ(fy, r.fy);
  }
}

TEST(ImageOutputRect, MenuBoxKeepsItsMarginAndShrinksWhenTooTall) {
  const OutputRect image{0, 0, 878, 726};
  OutputRect box = output_menu_box(&image, 726, 242, 160);
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 123);
  EXPECT_EQ(box.w, 878);
  EXPECT_EQ(box.h, 480);
  // As tall as the picture: shrunk to H - 2 x (H / 20), centred.
  box = output_menu_box(&image, 726, 242, 242);
  EXPECT_EQ(box.h, 654);
  EXPECT_EQ(box.w, 790);
  EXPECT_EQ(box.x, 44);
  EXPECT_EQ(box.y, 36);
}

// A software renderer drawing into a surface: no window needed.
struct SoftwareTarget {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SoftwareTarget(int w, int h, int tw, int th) {
    surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_ARGB8888);
    if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer) {
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
    }
  }
  ~SoftwareTarget() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_DestroySurface(surface);
  }
  bool ok() const { return texture != nullptr; }
};

std::vector<uint32_t> picture(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p[y * w + x] = 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
                     static_cast<uint32_t>((y * 5) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
    }
  }
  return p;
}

std::vector<uint32_t> texture_pixels(SDL_Renderer* renderer, SDL_Texture* texture, int w, int h) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_FRect rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
  SDL_RenderTexture(renderer, texture, &rect, &rect);
  SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
  std::vector<uint32_t> out;
  if (read == nullptr) return out;
  SDL_Surface* argb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ARGB8888);
  SDL_DestroySurface(read);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch);
    out.insert(out.end(), row, row + w);
  }
  SDL_DestroySurface(argb);
  return out;
}

TEST(ImageOutputUpload, EdgesRepeatedOnceAndOversizedImagesRefused) {
  SoftwareTarget t(2048, 968, 2048, 968);
  ASSERT_TRUE(t.ok()) << SDL_GetError();
  const std::vector<uint32_t> p = picture(5, 3);
  ASSERT_EQ(output_copy_rows(t.texture, p.data(), 5, 3), 0);
  const std::vector<uint32_t> got = texture_pixels(t.renderer, t.texture, 6, 4);
  ASSERT_EQ(got.size(), 24u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const int sx = x < 5 ? x : 4, sy = y < 3 ? y : 2;
      EXPECT_EQ(got[y * 6 + x], p[sy * 5 + sx]) << x << "," << y;
    }
  }
  // The widest image has no room for the extra column, the tallest none for the row.
  const std::vector<uint32_t> wide = picture(2048, 968);
  EXPECT_EQ(output_copy_rows(t.texture, wide.data(), 2048, 968), 0);
  const std::vector<uint32_t> big(2049 * 969, 0xFFFFFFFFu);
  EXPECT_EQ(output_copy_rows(t.texture, big.data(), 2049, 10), -1);
  EXPECT_EQ(output_copy_rows(t.texture, big.data(), 10, 969), -1);
  EXPECT_EQ(output_copy_rows(t.texture, big.data(), 0, 10), -1);
  // Nothing was written by the refused uploads.
  EXPECT_EQ(texture_pixels(t.renderer, t.texture, 4, 1)[0], wide[0]);
}

std::vector<uint32_t> read_bmp(const std::string& path, int* w, int* h) {
  std::vector<uint32_t> out;
  SDL_Surface* bmp = SDL_LoadBMP(path.c_str());
  if (bmp == nullptr) return out;
  SDL_Surface* argb = SDL_ConvertSurface(bmp, SDL_PIXELFORMAT_ARGB8888);
  SDL_DestroySurface(bmp);
  *w = argb->w;
  *h = argb->h;
  for (int y = 0; y < argb->h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch);
    out.insert(out.end(), row, row + argb->w);
  }
  SDL_DestroySurface(argb);
  return out;
}

TEST(ImageOutputDump, DumpedPixelsAreThePictureAndNamedByFrameAndRepeat) {
  SoftwareTarget t(256, 242, 512, 242);
  ASSERT_TRUE(t.ok()) << SDL_GetError();
  DiscTempFolder folder;
  const std::vector<uint32_t> p = picture(256, 242);
  SDL_Rect rect{0, 0, 256, 242};
  ASSERT_TRUE(SDL_UpdateTexture(t.texture, &rect, p.data(), 256 * 4));
  const DisplaySettings square = display(1, 0);
  ImageOutput out{};
  PresentationState present{};
  output_init(&out, folder.path.c_str(), 5, 2);
  const int counters[] = {4, 5, 5, 6, 7};
  for (int counter : counters) {
    out.dump_counter = counter;
    out.dump_menu = counter == 6;
    present_game_frame(&present, t.renderer, t.texture, 256, 242, 1, 4, &square);
    output_capture_dump(&out, t.renderer);
    output_present(&out, t.renderer);
  }
  EXPECT_EQ(out.kept_count, 3);  // frames 5, 5 again and 6; 4 and 7 are outside
  EXPECT_EQ(output_save_dumps(&out), 0);
  EXPECT_EQ(out.kept_count, 0);
  for (const char* name : {"q000005_0.bmp", "q000005_1.bmp", "m000006_0.bmp"}) {
    int w = 0, h = 0;
    const std::vector<uint32_t> got = read_bmp(folder.file(name), &w, &h);
    ASSERT_EQ(w, 256) << name;
    ASSERT_EQ(h, 242) << name;
    for (size_t i = 0; i < p.size(); ++i) {
      ASSERT_EQ(got[i] & 0xFFFFFF, p[i] & 0xFFFFFF) << name << " pixel " << i;
    }
  }
  FILE* absent = std::fopen(folder.file("q000004_0.bmp").c_str(), "rb");
  EXPECT_EQ(absent, nullptr);
  if (absent) std::fclose(absent);
  output_init(&out, nullptr, 0, 0);
  present_destroy(&present);
}

TEST(ImageOutputDump, AMissingFolderIsMadeAndAFailedWriteIsReported) {
  SoftwareTarget t(64, 48, 64, 48);
  ASSERT_TRUE(t.ok()) << SDL_GetError();
  DiscTempFolder folder;
  ImageOutput out{};
  const std::string made = folder.file("new/deeper");
  output_init(&out, made.c_str(), 0, 1);
  out.dump_counter = 0;
  output_capture_dump(&out, t.renderer);
  EXPECT_EQ(output_save_dumps(&out), 0);
  EXPECT_TRUE(std::filesystem::exists(made + "/q000000_0.bmp"));

  // A plain file where the folder should go: neither made nor written.
  ASSERT_TRUE(disc_fixture_write_sized(folder.file("plain"), 1));
  const std::string blocked = folder.file("plain/sub");
  output_init(&out, blocked.c_str(), 0, 1);
  out.dump_counter = 0;
  output_capture_dump(&out, t.renderer);
  ASSERT_EQ(out.kept_count, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(output_save_dumps(&out), 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("--screen-dump: could not write " + blocked + "/q000000_0.bmp"), std::string::npos)
      << printed;
  EXPECT_EQ(out.dump_failures, 1);
  output_init(&out, nullptr, 0, 0);
}

// The Fill view squeezes the HUD and is composed at 4x: the popups the
// preparation left out are drawn here at 3/4 of their size, placed through
// the view's first rectangle; the bars (already in the frame) are not.
TEST(ImageOutputAssemble, SqueezedPopupsAreDrawnAtTheCompositionScale) {
  auto view = view_state_of_kind(1);
  std::vector<uint32_t> frame(336 * 242, 0xFF000000u);
  auto e = std::make_unique<EnhancementState>();
  std::memset(e.get(), 0, sizeof *e);
  auto add = [&](int32_t kind, int32_t x, int32_t y) {
    OverlayImage& o = e->overlays.images[e->overlays.count++];
    o.kind = kind;
    o.x = x;
    o.y = y;
    o.width = 10;
    o.height = 4;
    o.alpha = 255;
    for (int i = 0; i < 40; ++i) o.pixels[i] = kind == kOverlayPopup ? 0xFFFFFFFFu : 0xFF00FF00u;
  };
  add(kOverlayPopup, 100, 60);
  add(kOverlayHpBar, 150, 60);
  for (int squeezed : {1, 0}) {
    e->popups_squeezed = squeezed;
    std::vector<uint32_t> out(static_cast<size_t>(kUploadWidth) * kUploadHeight, 0);
    ViewLayout layout;
    const int scale = output_assemble_image(frame.data(), 336, 242, view.get(), kCropFill, 0, 1, out.data(), &layout,
                                            e.get());
    ASSERT_EQ(scale, 4);
    ASSERT_TRUE(layout.cropped);
    const LayoutRect& r = layout.rects[0];
    const int stride = layout.out_width * 4;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, white = 0, green = 0;
    for (int y = 0; y < layout.out_height * 4; ++y) {
      for (int x = 0; x < stride; ++x) {
        const uint32_t p = out[static_cast<size_t>(y) * stride + x];
        green += p == 0xFF00FF00u ? 1 : 0;
        if (p != 0xFFFFFFFFu) continue;
        ++white;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
    }
    EXPECT_EQ(green, 0);
    if (!squeezed) {
      EXPECT_EQ(white, 0);
      continue;
    }
    EXPECT_EQ(white, 30 * 12);
    EXPECT_EQ(x0, 4 * (100 - r.src_x + r.dst_x) + 5);
    EXPECT_EQ(y0, 4 * (60 - r.src_y + r.dst_y));
    EXPECT_EQ(x1 - x0, 30);
    EXPECT_EQ(y1 - y0, 12);
  }
}

// A 336 x 242 field screen: red border, green playfield, blue HUD rows.
constexpr uint32_t kRed = 0xFFB60000u, kGreen = 0xFF00B600u, kBlue = 0xFF0000B6u;
std::vector<uint32_t> field_screen(int scale) {
  const int w = 336 * scale, h = 242 * scale;
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cx = x / scale, cy = y / scale;
      const bool playfield = cx >= 24 && cx < 312 && cy >= 27 && cy < 155;
      p[static_cast<size_t>(y) * w + x] = playfield ? kGreen : (cy >= 179 && cy < 220 ? kBlue : kRed);
    }
  }
  return p;
}

// A field screen at the end of a fade to black: a captured table that takes
// every level to 0 at the full amount.
ViewState faded_field_view() {
  ViewState v{};
  v.kind = 1;
  v.fade = kLayoutFadeMax;
  v.fade_table_valid = 1;
  return v;
}

TEST(ImageOutputMotion, LaidOutAt4xLikeTheFrameOrFadedInPlace) {
  const std::vector<uint32_t> frame = field_screen(1);
  std::vector<uint32_t> out(static_cast<size_t>(kUploadWidth) * kUploadHeight);
  std::vector<uint32_t> reference(out.size());
  const ViewState faded = faded_field_view();
  const struct {
    int crop;
    int width, height;
    uint32_t top_left;  // Full's view is playfield; Original starts in the faded border
  } cases[] = {{2, 288, 166, kGreen}, {1, 320, 213, 0xFF000000u}, {5, 288, 138, kGreen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crop);
    std::vector<uint32_t> image = field_screen(4);
    ViewLayout layout{};
    ASSERT_EQ(output_motion_image(image.data(), 336, 242, &faded, c.crop, 7, 1, out.data(), &layout), 4);
    ASSERT_EQ(layout.out_width, c.width);
    ASSERT_EQ(layout.out_height, c.height);
    // At 4x whatever scale the frame's own layout composes at, and the same
    // picture as the frame laid out at 4x.
    ViewLayout frame_layout{};
    ASSERT_GT(output_build_layout(&faded, c.crop, 7, 336, 242, &frame_layout), 0);
    output_compose_layout(frame.data(), 336, 1, &frame_layout, reference.data(), 4);
    const size_t pixels = static_cast<size_t>(c.width) * 4 * c.height * 4;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pixels), reference.begin()));
    EXPECT_EQ(out[0], c.top_left);
    // The playfield stays; the last row (HUD band or border) is faded black.
    EXPECT_EQ(out[static_cast<size_t>(60 * 4) * c.width * 4 + c.width * 2], kGreen);
    EXPECT_EQ(out[pixels - 1], 0xFF000000u);
  }
  // Without a layout (another screen kind, or no assembled-image texture)
  // the image itself is faded outside the playfield, at 4x.
  for (int kind_one : {0, 1}) {
    SCOPED_TRACE(kind_one);
    ViewState v = faded;
    v.kind = kind_one;
    std::vector<uint32_t> image = field_screen(4);
    ViewLayout layout{};
    EXPECT_EQ(output_motion_image(image.data(), 336, 242, &v, 2, 7, kind_one ? 0 : 1, out.data(), &layout), 0);
    const int w = 336 * 4;
    EXPECT_EQ(image[0], 0xFF000000u);
    EXPECT_EQ(image[static_cast<size_t>(27 * 4 - 1) * w + 24 * 4], 0xFF000000u);
    EXPECT_EQ(image[static_cast<size_t>(27 * 4) * w + 24 * 4], kGreen);
    EXPECT_EQ(image[static_cast<size_t>(155 * 4 - 1) * w + 312 * 4 - 1], kGreen);
    EXPECT_EQ(image[static_cast<size_t>(200 * 4) * w + 100 * 4], 0xFF000000u);  // the HUD rows too
  }
}

}  // namespace
