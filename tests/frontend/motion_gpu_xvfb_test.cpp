// GPU smooth motion on the opengl renderer (Mesa) under Xvfb: the assembled
// image read back equals the CPU smooth-motion image pixel for pixel at
// a = b = 4, over frame pairs that move the camera, objects and sprites; and
// the program on the demo disc draws on the GPU path and switches with F6.
// The GL work runs in a child process so that the X display and driver
// never leak into the other tests. A differing image is written to
// build/test_artifacts/motion_gpu/ beside the CPU one.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/motion_gpu.h"
#include "game/enhancement_state.h"
#include "picture/view_layout.h"
#include "picture/motion_gpu_layers.h"
#include "picture/motion_image.h"
#include "tests/frontend/motion_gpu_frames.h"
#include "tests/frontend/window_demo_disc.h"
#include "tests/frontend/xvfb_support.h"

namespace {

constexpr const char* kChildVariable = "QUILLRUN_MOTION_GPU_XVFB_CHILD";

using gpu_frames::capture_image;
using gpu_frames::noisy_frame;
using gpu_frames::object;
using gpu_frames::open_window;
using gpu_frames::sprite;
using gpu_frames::window_sprite;

// A previous and a current frame, the tracker after both, and the layers
// built from them.
struct Pair {
  HeapPtr<FrameSnapshot> previous = zeroed<FrameSnapshot>();
  HeapPtr<FrameSnapshot> current = zeroed<FrameSnapshot>();
  HeapPtr<MotionTracker> tracker = zeroed<MotionTracker>();
  HeapPtr<RenderContext> ctx = zeroed<RenderContext>();
  HeapPtr<GpuMotionLayers> layers = zeroed<GpuMotionLayers>();
  bool window_mask = false;
};

void track(Pair* p) {
  std::vector<uint32_t> scratch(2048 * 968);
  render_context_init(p->ctx.get(), scratch.data(), 2048, 968);
  p->ctx->grid_enabled = p->window_mask ? 1 : 0;
  capture_image(p->ctx.get(), p->previous.get());
  capture_image(p->ctx.get(), p->current.get());
  motion_tracker_reset(p->tracker.get());
  motion_track(p->tracker.get(), nullptr, p->previous.get());
  motion_track(p->tracker.get(), p->previous.get(), p->current.get());
  p->ctx->out = nullptr;
  motion_gpu_build_layers(p->layers.get(), true, p->tracker.get(), p->ctx.get(), p->current.get(), p->window_mask);
}

// The camera moves by (+3, +2) over lines 0..199, the band below stays; a
// persisting object's sprite follows the camera, another object walks 6
// pixels right, a wide sprite in front and a sprite behind the background
// keep their SAT places, and a low sprite behind the background overlaps a
// higher one in front.
void camera_pair(Pair* p, int limit_sprites) {
  for (int k = 0; k < 2; ++k) {
    FrameSnapshot* s = k == 0 ? p->previous.get() : p->current.get();
    noisy_frame(s, 1 + k, 1 + k, 40 + 3 * k, 30 + 2 * k);
    sprite(s, 0, 100, 60, 0x100, 0x0080);
    object(s, 0, 100, 60, 0, true);
    sprite(s, 1, 150 + 6 * k, 80, 0x104, 0x1080);
    object(s, 1, 150 + 6 * k, 80, 1, false);
    sprite(s, 2, 60, 100, 0x110, 0x1180);
    sprite(s, 3, 200, 120, 0x108, 0x1000);
    sprite(s, 4, 30, 150, 0x10C, 0x0000);
    sprite(s, 5, 36, 154, 0x118, 0x0880);
    // Past the 16-cell limit on lines 170..185: sixteen sprites, then a
    // seventeenth that shows only where it fits.
    for (int i = 0; i < limit_sprites; ++i) sprite(s, 10 + i, 20 + 18 * i, 170, 0x120 + 4 * (i % 4), 0x0080);
    if (limit_sprites > 0) sprite(s, 40, 120, 160, 0x11C, 0x1080);
  }
  track(p);
}

// The window planes: a window over cells 8..15 of rows 8..13 of the BAT
// with a window sprite over it in front, an ordinary sprite that must not
// show on it, and a window sprite behind the background elsewhere.
void window_pair(Pair* p) {
  for (int k = 0; k < 2; ++k) {
    FrameSnapshot* s = k == 0 ? p->previous.get() : p->current.get();
    noisy_frame(s, 1 + k, 1 + k, 40 + 2 * k, 30 + k);
    open_window(s, 8, 8, 8, 6);
    sprite(s, 0, 30, 50, 0x100, 0x0080);
    sprite(s, 1, 40, 60, 0x104, 0x1080);
    // A window sprite behind the background, away from the window: hidden
    // where the background is opaque, as any sprite behind it.
    sprite(s, 2, 200, 150, 0x110, 0x1100);
    for (int i : {0, 2}) window_sprite(s, i);
  }
  p->window_mask = true;
  track(p);
}

// The camera pair with two of the frame's ring masks: one over sprite 1
// that hides it and the sprites above it but not sprite 0, and one with a
// ragged shape (every other row, the left half) over sprite 2 that hides
// every sprite.
void masked_pair(Pair* p) {
  static OcclusionMask ring[2];
  std::memset(ring, 0, sizeof ring);
  ring[0] = OcclusionMask{150, 76, 16, 32, 1, 0, 0, {}};
  for (int r = 0; r < 32; ++r) ring[0].rows[r] = 0xFFFF;
  ring[1] = OcclusionMask{60, 96, 16, 32, 0, 0, 0, {}};
  for (int r = 0; r < 32; r += 2) ring[1].rows[r] = 0x00FF;
  for (int k = 0; k < 2; ++k) {
    FrameSnapshot* s = k == 0 ? p->previous.get() : p->current.get();
    noisy_frame(s, 1 + k, 1 + k, 40 + 3 * k, 30 + 2 * k);
    sprite(s, 0, 150, 80, 0x100, 0x0080);
    sprite(s, 1, 150 + 6 * k, 80, 0x104, 0x1080);
    object(s, 1, 150 + 6 * k, 80, 1, false);
    sprite(s, 2, 60, 100, 0x110, 0x1180);
  }
  std::vector<uint32_t> scratch(2048 * 968);
  render_context_init(p->ctx.get(), scratch.data(), 2048, 968);
  capture_image(p->ctx.get(), p->previous.get());
  capture_image(p->ctx.get(), p->current.get());
  motion_tracker_reset(p->tracker.get());
  p->tracker->ring_masks = ring;
  p->tracker->ring_mask_count = 2;
  p->tracker->ring_frame = p->current->frame;
  motion_track(p->tracker.get(), nullptr, p->previous.get());
  p->tracker->ring_frame = p->current->frame;
  motion_track(p->tracker.get(), p->previous.get(), p->current.get());
  p->ctx->out = nullptr;
  motion_gpu_build_layers(p->layers.get(), true, p->tracker.get(), p->ctx.get(), p->current.get(), false);
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

void save_artefact(const Image& image, const std::string& name) {
  const std::string dir = std::string(QUILLRUN_BINARY_DIR) + "/test_artifacts/motion_gpu";
  mkdir((std::string(QUILLRUN_BINARY_DIR) + "/test_artifacts").c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  SDL_Surface* s = SDL_CreateSurfaceFrom(image.width, image.height, SDL_PIXELFORMAT_ARGB8888,
                                         const_cast<uint32_t*>(image.pixels.data()), image.width * 4);
  if (s == nullptr) return;
  SDL_SaveBMP(s, (dir + "/" + name + ".bmp").c_str());
  SDL_DestroySurface(s);
}

Image read_target(SDL_Renderer* r, SDL_Texture* t) {
  Image image;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, t);
  SDL_Surface* got = SDL_RenderReadPixels(r, nullptr);
  SDL_SetRenderTarget(r, previous);
  if (got == nullptr) return image;
  SDL_Surface* argb = SDL_ConvertSurface(got, SDL_PIXELFORMAT_ARGB8888);
  SDL_DestroySurface(got);
  if (argb == nullptr) return image;
  image.width = argb->w;
  image.height = argb->h;
  image.pixels.resize(static_cast<size_t>(argb->w) * argb->h);
  for (int y = 0; y < argb->h; ++y) {
    std::memcpy(&image.pixels[static_cast<size_t>(y) * argb->w],
                static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                static_cast<size_t>(argb->w) * 4);
  }
  SDL_DestroySurface(argb);
  return image;
}

// The GPU image of the pair at fraction f and factors 4, 4 against the CPU
// image; names the first differing pixels and keeps both images.
void expect_same_image(SDL_Renderer* r, Pair* p, double f, const char* name) {
  SCOPED_TRACE(std::string(name) + " at f = " + std::to_string(f));
  ASSERT_EQ(p->layers->header.built, 1);
  GpuMotion g;
  ASSERT_EQ(motion_gpu_create(&g, r), 1) << SDL_GetError();
  motion_gpu_upload(&g, p->layers.get());
  HeapPtr<MotionTracker> copy = zeroed<MotionTracker>();
  std::memcpy(copy.get(), p->tracker.get(), sizeof(MotionTracker));
  motion_compute_params(copy.get(), p->current.get(), f, &g.params);
  ASSERT_EQ(motion_gpu_assemble(&g, p->current.get(), 4, 4), 1);
  const Image gpu = read_target(r, g.assembled);
  std::vector<uint32_t> out(2048 * 968);
  HeapPtr<RenderContext> ctx = zeroed<RenderContext>();
  render_context_init(ctx.get(), out.data(), 2048, 968);
  ctx->palette_from_snapshot = 1;
  ctx->grid_enabled = p->window_mask ? 1 : 0;
  std::memcpy(copy.get(), p->tracker.get(), sizeof(MotionTracker));
  const uint32_t* cpu_pixels = motion_render_image(copy.get(), ctx.get(), p->current.get(), f);
  Image cpu;
  cpu.width = p->current->width * 4;
  cpu.height = p->current->height * 4;
  cpu.pixels.assign(cpu_pixels, cpu_pixels + static_cast<size_t>(cpu.width) * cpu.height);
  ASSERT_EQ(gpu.width, cpu.width);
  ASSERT_EQ(gpu.height, cpu.height);
  int differing = 0;
  std::string first;
  for (int y = 0; y < cpu.height; ++y) {
    for (int x = 0; x < cpu.width; ++x) {
      const uint32_t a = gpu.pixels[static_cast<size_t>(y) * cpu.width + x];
      const uint32_t b = cpu.pixels[static_cast<size_t>(y) * cpu.width + x];
      if (a == b) continue;
      if (differing < 8) {
        char line[96];
        std::snprintf(line, sizeof line, " (%d,%d) gpu %08X cpu %08X", x, y, a, b);
        first += line;
      }
      ++differing;
    }
  }
  if (differing > 0) {
    const std::string stem = std::string(name) + "_f" + std::to_string(static_cast<int>(f * 100));
    save_artefact(gpu, stem + "_gpu");
    save_artefact(cpu, stem + "_cpu");
  }
  EXPECT_EQ(differing, 0) << "first differing pixels:" << first;
  // Before the end of the motion the image must have moved, or the
  // comparison would prove little.
  if (f < 1.0) {
    int moved = 0;
    for (size_t i = 0; i < cpu.pixels.size(); ++i) {
      const size_t y = i / cpu.width / 4, x = (i % cpu.width) / 4;
      moved += cpu.pixels[i] != p->current->image[y * p->current->width + x] ? 1 : 0;
    }
    EXPECT_GT(moved, 10000);
  }
  motion_gpu_destroy(&g);
}

}  // namespace

TEST(MotionGpuXvfb, AssembledImagesEqualTheCpuImages) {
  xvfb::XvfbServer server;
  ASSERT_TRUE(xvfb::start_or_fail(&server));
  xvfb::expect_opengl_child_passed(
      xvfb::run_test_child(server.display, "MotionGpuXvfb.DISABLED_KeyCheckChild", kChildVariable, "1", 240), 240);
}

// Runs only in the child that the test above starts. The opengl renderer
// must be had: without it the check fails rather than skips.
TEST(MotionGpuXvfb, DISABLED_KeyCheckChild) {
  ASSERT_NE(std::getenv(kChildVariable), nullptr) << "runs only as the child of the test above";
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("gpu motion", 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, "opengl");
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  std::printf("child: renderer %s\n", SDL_GetRendererName(renderer));
  {
    Pair p;
    camera_pair(&p, 0);
    for (double f : {0.0, 0.25, 0.5, 1.0}) expect_same_image(renderer, &p, f, "camera");
  }
  {
    // The CPU image counts cells per output row at quarter positions, the
    // GPU per console line: they agree at the ends.
    Pair p;
    camera_pair(&p, 17);
    for (double f : {0.0, 1.0}) expect_same_image(renderer, &p, f, "limit");
  }
  {
    Pair p;
    masked_pair(&p);
    ASSERT_EQ(p.layers->header.mask_count, 2);
    for (double f : {0.0, 0.25, 0.5, 1.0}) expect_same_image(renderer, &p, f, "masks");
  }
  {
    // A background offset past the strip's margin is drawn at 16 pixels.
    Pair p;
    camera_pair(&p, 0);
    GpuMotion g;
    ASSERT_EQ(motion_gpu_create(&g, renderer), 1);
    motion_gpu_upload(&g, p.layers.get());
    Image images[2];
    for (int i = 0; i < 2; ++i) {
      std::memset(&g.params, 0, sizeof g.params);
      for (int l = 0; l < kFrameLines; ++l) g.params.line_dx[l] = g.params.line_dy[l] = i == 0 ? 20.0 : 16.0;
      ASSERT_EQ(motion_gpu_assemble(&g, p.current.get(), 4, 4), 1);
      images[i] = read_target(renderer, g.assembled);
    }
    EXPECT_TRUE(images[0].pixels == images[1].pixels);
    for (int l = 0; l < kFrameLines; ++l) g.params.line_dx[l] = g.params.line_dy[l] = 15.0;
    ASSERT_EQ(motion_gpu_assemble(&g, p.current.get(), 4, 4), 1);
    EXPECT_FALSE(read_target(renderer, g.assembled).pixels == images[1].pixels) << "the offset moves the strips";
    // Refusals, each counted: a target past the renderer's largest texture,
    // factors of 0, layers of another frame, layers left unbuilt.
    EXPECT_EQ(motion_gpu_assemble(&g, p.current.get(), 128, 128), 0);
    EXPECT_EQ(motion_gpu_assemble(&g, p.current.get(), 0, 4), 0);
    EXPECT_EQ(motion_gpu_assemble(&g, p.previous.get(), 4, 4), 0);
    p.current->lines[100].start = 8;
    motion_gpu_build_layers(p.layers.get(), true, p.tracker.get(), p.ctx.get(), p.current.get(), false);
    ASSERT_EQ(p.layers->header.built, 0);
    motion_gpu_upload(&g, p.layers.get());
    EXPECT_EQ(motion_gpu_assemble(&g, p.current.get(), 4, 4), 0);
    EXPECT_EQ(g.refused, 4);
    EXPECT_EQ(g.assembled_images, 3);
    motion_gpu_destroy(&g);
  }
  {
    // The overlays go on at their display positions inside the playfield;
    // the layout copies its rectangle and blends the composition over it.
    Pair p;
    camera_pair(&p, 0);
    GpuMotion g;
    ASSERT_EQ(motion_gpu_create(&g, renderer), 1);
    motion_gpu_upload(&g, p.layers.get());
    motion_compute_params(p.tracker.get(), p.current.get(), 1.0, &g.params);
    ASSERT_EQ(motion_gpu_assemble(&g, p.current.get(), 4, 4), 1);
    const Image before = read_target(renderer, g.assembled);
    HeapPtr<EnhancementState> e = zeroed<EnhancementState>();
    e->overlays.count = 2;
    const uint32_t colours[2] = {0xFFFF0000u, 0xFF00FF00u};
    for (int i = 0; i < 2; ++i) {
      OverlayImage& o = e->overlays.images[i];
      o.width = 10;
      o.height = 4;
      o.alpha = 255;
      for (int k = 0; k < 40; ++k) o.pixels[k] = colours[i];
    }
    g.overlay_x[0] = 100;
    g.overlay_y[0] = 60;
    g.overlay_x[1] = 20;  // its left part lies outside the playfield
    g.overlay_y[1] = 60;
    motion_gpu_draw_overlays(&g, e.get(), 4, 4);
    const Image after = read_target(renderer, g.assembled);
    const int w = before.width;
    EXPECT_EQ(after.pixels[245 * w + 405], 0xFFFF0000u);
    EXPECT_EQ(after.pixels[245 * w + 82], before.pixels[245 * w + 82]) << "clipped at column 24";
    EXPECT_EQ(after.pixels[245 * w + 100], 0xFF00FF00u);
    EXPECT_EQ(after.pixels[300 * w + 405], before.pixels[300 * w + 405]);
    // The playfield alone, with a composition that is transparent but for
    // its first pixel.
    ViewLayout v{};
    v.out_width = 288;
    v.out_height = 128;
    v.rect_count = 1;
    v.rects[0] = LayoutRect{24, 27, 288, 128, 0, 0};
    v.cropped = 1;
    SDL_Texture* top =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 2048, 968);
    ASSERT_NE(top, nullptr);
    std::vector<uint32_t> clear(288 * 128, 0);
    clear[0] = 0xFF0000FFu;
    const SDL_Rect top_rect{0, 0, 288, 128};
    SDL_UpdateTexture(top, &top_rect, clear.data(), 288 * 4);
    SDL_SetTextureScaleMode(top, SDL_SCALEMODE_NEAREST);
    SDL_Texture* laid_out = motion_gpu_apply_layout(&g, &v, top, 1, 4, 4);
    ASSERT_NE(laid_out, nullptr);
    const Image view = read_target(renderer, laid_out);
    ASSERT_EQ(view.width, 1152);
    ASSERT_EQ(view.height, 512);
    int differing = 0;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 1152; ++x) {
        const uint32_t want = x < 4 && y < 4 ? 0xFF0000FFu : after.pixels[(y + 108) * w + x + 96];
        differing += view.pixels[y * 1152 + x] != want ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0);
    SDL_DestroyTexture(top);
    motion_gpu_destroy(&g);
  }
  {
    Pair p;
    window_pair(&p);
    ASSERT_EQ(p.layers->header.window_planes, 1);
    for (double f : {0.0, 0.25, 0.5, 1.0}) expect_same_image(renderer, &p, f, "windows");
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

namespace {

// The two counts of the shutdown's "GPU: assembles the image; ..." line,
// or -1 when it is missing.
void gpu_counts(const std::string& output, long* assembled, long* refused) {
  *assembled = *refused = -1;
  const size_t at = output.find("GPU: assembles the image; ");
  if (at == std::string::npos) return;
  std::sscanf(output.c_str() + at, "GPU: assembles the image; %ld images assembled on it (%ld frames not assembled)",
              assembled, refused);
}

}  // namespace

// The demo disc on the GPU path, where the prep thread runs: threaded and
// inline preparation hash the same slots (their GPU layers included), and
// the shutdown counts the images assembled on the GPU.
TEST(MotionGpuXvfb, DemoDiscPreparesTheSameLayersThreadedAndInline) {
  xvfb::XvfbServer server;
  ASSERT_TRUE(xvfb::start_or_fail(&server));
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  std::map<long, std::string> hashes[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "threaded" : "inline");
    const std::string file = disc.folder.file(i == 0 ? "threaded.txt" : "inline.txt");
    std::vector<std::string> words = {"--frames", "300", "--prep-hashes", file, "--save",
                                      disc.folder.file("demo.brm"), disc.cue_path};
    if (i == 1) words.insert(words.begin(), "--prep-inline");
    const xvfb::ProgramRun run = xvfb::run_program(server.display, words, 120);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_TRUE(xvfb::exited_zero(run)) << run.output;
    long assembled = 0, refused = 0;
    gpu_counts(run.output, &assembled, &refused);
    // Mesa's software GL on a loaded machine shows far fewer images than
    // frames; some must come from the GPU.
    EXPECT_GT(assembled, 10) << run.output;
    EXPECT_GE(refused, 0) << run.output;
    hashes[i] = window_hash_lines(window_read_file(file));
  }
  // A frame's motion depends on the frame before it: compare the frames
  // both runs prepared together with their previous frame.
  int common = 0;
  for (const auto& [frame, hash] : hashes[0]) {
    auto other = hashes[1].find(frame);
    if (other == hashes[1].end() || hashes[0].count(frame - 1) == 0 || hashes[1].count(frame - 1) == 0) continue;
    ++common;
    EXPECT_EQ(hash, other->second) << "frame " << frame;
  }
  EXPECT_GE(common, 3);
}

// As a player would: the window title follows F6 from the GPU path to the
// CPU path and back, and both paths draw (the CPU path prepares on the
// window thread, the GPU path on the prep thread).
TEST(MotionGpuXvfb, F6SwitchesBetweenTheGpuAndTheCpuPath) {
  const std::string xdotool = xvfb::find_on_path("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed (scripts/setup.sh installs it)";
  xvfb::XvfbServer server;
  ASSERT_TRUE(xvfb::start_or_fail(&server));
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  int fd = -1;
  const pid_t pid = xvfb::start_program(server.display, {"--save", disc.folder.file("demo.brm"), disc.cue_path}, &fd);
  ASSERT_GT(pid, 0);
  xvfb::ChildGuard guard{pid};
  const std::string window = xvfb::focus_program_window(server.display, xdotool);
  ASSERT_FALSE(window.empty()) << "the program's window did not appear or take the focus";
  std::string ignored;
  auto title = [&] {
    std::string name;
    xvfb::run_command(server.display, xdotool + " getwindowname " + window, &name);
    return name.substr(0, name.find('\n'));
  };
  const char* expected[2] = {"Orvane Saga - smooth motion on the CPU", "Orvane Saga - smooth motion on the GPU"};
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(xvfb::run_command(server.display, xdotool + " key F6", &ignored));
    std::string now;
    for (int k = 0; k < 50 && (now = title()) != expected[i]; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(now, expected[i]);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(pid, SIGTERM);
  const xvfb::ProgramRun run = xvfb::finish_child(pid, fd, 30);
  guard.pid = -1;
  ASSERT_TRUE(run.finished) << run.output;
  long by_thread = 0, inline_count = 0;
  const size_t at = run.output.rfind("New-frame preparation: ");
  ASSERT_NE(at, std::string::npos) << run.output;
  ASSERT_EQ(std::sscanf(run.output.c_str() + at, "New-frame preparation: %ld on its own thread, %ld on the window's.",
                        &by_thread, &inline_count),
            2)
      << run.output;
  EXPECT_GT(by_thread, 20) << run.output;
  EXPECT_GT(inline_count, 20) << run.output;
  long assembled = 0, refused = 0;
  gpu_counts(run.output, &assembled, &refused);
  EXPECT_GT(assembled, 20) << run.output;
}
