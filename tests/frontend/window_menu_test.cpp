// The options menu in whole runs of the front end: --menu-test on a CD
// fixture and its save, --menu-press on a card image, keys held across the
// menu's close, start while the menu is blocked, and display changes. A
// driver on the window thread (the key-state seam, called once or twice per
// pass) watches the run and pushes keys into SDL's queue like a player.
// Then the picture the menu is drawn over: a cropped view, and a faded frame.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_state.h"
#include "frontend/image_output.h"
#include "frontend/input.h"
#include "frontend/menu.h"
#include "frontend/menu_draw.h"
#include "frontend/present.h"
#include "frontend/settings_values.h"
#include "frontend/window_menu.h"
#include "picture/layout.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"
#include "tests/support/disc_fixture.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string console_state(const std::string& out) {
  const size_t at = out.find("Console state: ");
  if (at == std::string::npos) return "";
  return out.substr(at, out.find('\n', at) - at);
}

// Runs on the window thread inside input_read_pad.
struct Driver {
  FrontendState* state = nullptr;
  bool keys[512] = {};
  // Escape pushed at this call opens the menu (--menu-press would close it
  // again at once); then the keys, one every few calls while it is open.
  int open_at_call = -1;
  std::vector<SDL_Scancode> script;
  size_t next = 0;
  int calls = 0;
  bool menu_seen_open = false;
  // The held-key check.
  bool hold_test = false;
  int phase = 0;
  int phase_calls = 0;
  bool leaked = false;   // the game got I while it was held across the close
  bool reached = false;  // it got I after a release and a new press
  // A gamepad start pressed while the menu is blocked.
  bool push_start = false;
  int32_t plans_at_open = -1;
  int32_t plans_at_end = -1;
};

void push_key(FrontendState* state, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.scancode = scancode;
  event.key.down = true;
  event.key.windowID = SDL_GetWindowID(state->window.window);
  SDL_PushEvent(&event);
}

void drive(Driver* d) {
  FrontendState* s = d->state;
  ++d->calls;
  const bool open = s->game.menu_open.load() != 0;
  if (open && !d->menu_seen_open) {
    d->menu_seen_open = true;
    d->plans_at_open = s->window.plan_count;
  }
  d->plans_at_end = s->window.plan_count;
  if (d->calls == d->open_at_call) push_key(s, SDL_SCANCODE_ESCAPE);
  if (open && d->next < d->script.size() && d->calls % 4 == 0) push_key(s, d->script[d->next++]);
  if (d->push_start && d->calls == 5) {
    SDL_Event event{};
    event.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    event.gbutton.button = SDL_GAMEPAD_BUTTON_START;
    event.gbutton.down = true;
    SDL_PushEvent(&event);
  }
  if (!d->hold_test) return;
  const bool game_has_i = (s->game.pad_buttons.load() & kPadI) != 0;
  switch (d->phase) {
    case 0:  // I pressed while the menu is open
      if (open) d->phase = 1;
      break;
    case 1:  // held as the menu closes
      if (!open) {
        d->phase = 2;
        d->phase_calls = 0;
      }
      break;
    case 2:  // still held: the game must not see it (the first calls see the open menu's pass)
      if (++d->phase_calls > 3 && game_has_i) d->leaked = true;
      if (d->phase_calls > 30) {
        d->phase = 3;
        d->phase_calls = 0;
      }
      break;
    case 3:  // released
      if (++d->phase_calls > 10) d->phase = 4;
      break;
    case 4:  // pressed again
      if (game_has_i) d->reached = true;
      break;
  }
  d->keys[SDL_SCANCODE_X] = d->phase == 1 || d->phase == 2 || d->phase == 4;
}

const bool* driver_keys(void* ctx, int* count) {
  Driver* d = static_cast<Driver*>(ctx);
  drive(d);
  *count = 512;
  return d->keys;
}

StartupRun driven_run(const std::vector<std::string>& words, Driver* driver) {
  window_dummy_audio();
  std::unique_ptr<FrontendState> state(new FrontendState());
  driver->state = state.get();
  input_set_key_state_source(driver_keys, driver);
  StartupRun run = startup_run_state(state.get(), words);
  input_set_key_state_source(nullptr, nullptr);
  return run;
}

struct FileStamp {
  std::string bytes;
  long long mtime_ns = 0;
};

FileStamp stamp(const std::string& path) {
  FileStamp s;
  s.bytes = window_read_file(path);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) s.mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

TEST(WindowMenuRunsThreaded, MenuTestChangesTheMusicAndSavesOnce) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  const std::string config = disc.folder.file("q.ini");
  const std::string save = disc.folder.file("demo.brm");
  // A first run writes the whole settings file.
  StartupRun first = startup_run_words({"--frames", "2", "--config", config, "--save", save, disc.cue_path});
  ASSERT_EQ(first.code, 0) << first.err;
  const std::vector<std::string> before = lines_of(window_read_file(config));
  ASSERT_GT(before.size(), 10u);

  StartupRun run = startup_run_words(
      {"--turbo", "--config", config, "--menu-test", "60", "--frames", "400", "--save", save, disc.cue_path});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("--menu-test: menu opened on frame "), std::string::npos) << run.out;
  EXPECT_TRUE(has_line(run.out, "--menu-test: menu closed; music 90%.")) << run.out;
  EXPECT_EQ(window_count(run.out, "Options saved to " + config + ".\n"), 1) << run.out;
  EXPECT_TRUE(has_line(run.out, "Window closed after 400 frames.")) << run.out;
  // Only the music's line changed, in its place.
  const std::vector<std::string> after = lines_of(window_read_file(config));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].rfind("volume_music=", 0) == 0) {
      EXPECT_EQ(after[i], "volume_music=90");
    } else {
      EXPECT_EQ(after[i], before[i]);
    }
  }

  // A save that cannot be written: the player made the file read-only, which
  // holds even for root.
  std::filesystem::permissions(config, std::filesystem::perms::owner_read);
  StartupRun failed = startup_run_words(
      {"--turbo", "--config", config, "--menu-test", "60", "--frames", "300", "--save", save, disc.cue_path});
  EXPECT_TRUE(has_line(failed.out, "--menu-test: menu closed; music 80%.")) << failed.out;
  EXPECT_NE(failed.out.find("Could not write the settings to " + config), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find("Options saved"), std::string::npos) << failed.out;
  EXPECT_EQ(lines_of(window_read_file(config)), after);
}

TEST(WindowMenuRunsThreaded, MenuPressOnACardOpensAndClosesWithoutWriting) {
  DiscTempFolder folder;
  const std::string config = folder.file("q.ini");
  const std::string card = program_path("padfont.bin");
  window_dummy_audio();
  StartupRun plain = startup_run_words({"--frames", "90", "--config", config, card});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const FileStamp before = stamp(config);
  ASSERT_FALSE(before.bytes.empty());

  StartupRun pressed = startup_run_words({"--frames", "90", "--config", config, "--menu-press", "30", card});
  EXPECT_EQ(pressed.code, 0) << pressed.err;
  EXPECT_NE(pressed.out.find(", program -1: menu opened\n"), std::string::npos) << pressed.out;
  EXPECT_EQ(pressed.out.find("Options saved"), std::string::npos) << pressed.out;
  const FileStamp after = stamp(config);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.mtime_ns, before.mtime_ns);
  EXPECT_EQ(console_state(pressed.out), console_state(plain.out));
  EXPECT_FALSE(console_state(plain.out).empty()) << plain.out;
}

TEST(WindowMenuRunsThreaded, KeyHeldAcrossTheCloseWaitsForARelease) {
  Driver driver;
  driver.hold_test = true;
  StartupRun run = driven_run({"--frames", "200", "--menu-press", "30", program_path("padfont.bin")}, &driver);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("menu opened"), std::string::npos) << run.out;
  EXPECT_EQ(driver.phase, 4) << run.out;
  EXPECT_FALSE(driver.leaked);
  EXPECT_TRUE(driver.reached);
}

TEST(WindowMenuRunsThreaded, StartWhileBlockedOpensNothing) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  Driver driver;
  driver.push_start = true;
  StartupRun run = driven_run({"--frames", "40", "--save", disc.folder.file("demo.brm"), disc.cue_path}, &driver);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_GT(driver.calls, 5);
  EXPECT_FALSE(driver.menu_seen_open);
}

TEST(WindowMenuRunsThreaded, ImageChangeKeepsTheModeAndWindowSizeReappliesIt) {
  DiscTempFolder folder;
  const std::string config = folder.file("q.ini");
  const std::string card = program_path("padfont.bin");
  window_dummy_audio();
  ASSERT_EQ(startup_run_words({"--frames", "2", "--config", config, card}).code, 0);
  ASSERT_NE(window_read_file(config).find("integer_scale=0"), std::string::npos);

  // Image, Integer scale on, back to the main panel, close.
  Driver image;
  image.open_at_call = 40;
  image.script = {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,   SDL_SCANCODE_RETURN,
                  SDL_SCANCODE_RIGHT, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE};
  StartupRun a = driven_run({"--frames", "150", "--config", config, card}, &image);
  EXPECT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(image.next, image.script.size());
  EXPECT_TRUE(has_line(a.out, "Options saved to " + config + ".")) << a.out;
  EXPECT_NE(window_read_file(config).find("integer_scale=1"), std::string::npos);
  EXPECT_EQ(image.plans_at_end, image.plans_at_open);  // no new window mode

  // Video, Window size up one, Apply, keep it, back, close.
  Driver video;
  video.open_at_call = 40;
  video.script = {SDL_SCANCODE_DOWN,   SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN,   SDL_SCANCODE_DOWN,
                  SDL_SCANCODE_DOWN,   SDL_SCANCODE_DOWN,   SDL_SCANCODE_RIGHT,  SDL_SCANCODE_DOWN,
                  SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE};
  StartupRun b = driven_run({"--frames", "200", "--config", config, card}, &video);
  EXPECT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(video.next, video.script.size());
  EXPECT_NE(window_read_file(config).find("window_scale=4"), std::string::npos) << window_read_file(config);
  EXPECT_GT(video.plans_at_end, video.plans_at_open);
}

}  // namespace

namespace {

std::vector<std::string> dumps_in(const std::string& folder, char kind) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == kind) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string menu_press_line(const std::string& out) {
  const size_t at = out.find("--menu-press: ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// The menu over the frozen picture in screen dumps: an "m" dump named after
// the frame under the menu; with VUD_MENU_HIDDEN that dump is the picture alone.
TEST(WindowMenuRunsThreaded, MenuOverThePictureInTheScreenDumps) {
  DiscTempFolder folder;
  const std::string card = program_path("padfont.bin");
  const std::string shown = folder.file("shown");
  const std::string hidden = folder.file("hidden");
  const std::string plain = folder.file("plain");
  for (const std::string& f : {shown, hidden, plain}) std::filesystem::create_directories(f);
  window_dummy_audio();
  StartupRun drawn = startup_run_words({"--frames", "60", "--menu-press", "30", "--screen-dump", "25", "20", shown, card});
  EXPECT_EQ(drawn.code, 0) << drawn.err;
  const std::vector<std::string> menu_dumps = dumps_in(shown, 'm');
  ASSERT_FALSE(menu_dumps.empty()) << drawn.out;
  // Kept for a reviewer beside the panels' PNGs.
  const std::string review = std::string(QUILLRUN_BINARY_DIR) + "/menu_panels";
  std::filesystem::create_directories(review);
  std::filesystem::copy_file(shown + "/" + menu_dumps[0], review + "/run_" + menu_dumps[0],
                             std::filesystem::copy_options::overwrite_existing);

  StartupRun quiet;
  {
    EnvironmentOverride menu_hidden("VUD_MENU_HIDDEN", "1");
    quiet = startup_run_words({"--frames", "60", "--menu-press", "30", "--screen-dump", "25", "20", hidden, card});
  }
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  // The window presses the key on the first pass that sees frame 30, so
  // the frame the menu opens on can differ by one between runs; both open.
  for (const StartupRun* run : {&drawn, &quiet}) {
    const std::string line = menu_press_line(run->out);
    EXPECT_NE(line.find(": menu opened"), std::string::npos) << run->out;
  }
  EXPECT_EQ(console_state(quiet.out), console_state(drawn.out));
  const std::vector<std::string> quiet_menu = dumps_in(hidden, 'm');
  ASSERT_FALSE(quiet_menu.empty()) << quiet.out;
  // The frame under the hidden menu is the same picture that a run without
  // the menu shows for that frame.
  StartupRun without = startup_run_words({"--frames", "60", "--screen-dump", "25", "20", plain, card});
  EXPECT_EQ(console_state(without.out), console_state(drawn.out));
  // A loaded machine may skip a frame in one run: take the first frame
  // under the menu that the run without it also showed.
  std::string m, q;
  for (const std::string& name : quiet_menu) {
    const std::string picture = "q" + name.substr(1, name.find('_') - 1) + "_0.bmp";
    if (std::filesystem::exists(plain + "/" + picture)) {
      m = name;
      q = picture;
      break;
    }
  }
  ASSERT_FALSE(q.empty()) << "no frame under the menu was shown by the run without it";
  EXPECT_TRUE(window_read_file(hidden + "/" + m) == window_read_file(plain + "/" + q)) << m << " " << q;
  // With the menu drawn the dump differs from the picture alone.
  EXPECT_TRUE(window_read_file(shown + "/" + menu_dumps[0]) != window_read_file(plain + "/" + q)) << menu_dumps[0];
}

// A 336 x 242 field screen: red border, green playfield, blue HUD rows.
constexpr uint32_t kRed = 0xFFB60000u, kGreen = 0xFF00B600u, kBlue = 0xFF0000B6u;
std::vector<uint32_t> field_screen() {
  std::vector<uint32_t> p(336 * 242);
  for (int y = 0; y < 242; ++y) {
    for (int x = 0; x < 336; ++x) {
      const bool playfield = x >= 24 && x < 312 && y >= 27 && y < 155;
      p[y * 336 + x] = playfield ? kGreen : (y >= 179 && y < 220 ? kBlue : kRed);
    }
  }
  return p;
}

struct OpenMenu {
  DisplayModeList modes{};
  MenuState state{};
  OpenMenu() {
    modes.desktop = {1920, 1080, 60.0f};
    modes.modes[modes.count++] = {1920, 1080, 60.0f};
    const VolumeSettings volumes{100, 90, 100, 80, 100, 1};
    const DisplaySettings display = settings_display_defaults();
    menu_init(&state, &volumes, 0, 1, &kDefaultBindings, &display, &modes);
  }
};

// A canvas pixel whose 5 x 5 neighbourhood is all one colour, so that it
// survives scaling; false when there is none.
bool find_solid(const std::vector<uint32_t>& canvas, int w, int h, uint32_t colour, int x_from, int* fx, int* fy) {
  for (int y = 2; y < h - 2; ++y) {
    for (int x = x_from + 2; x < w - 2; ++x) {
      bool solid = true;
      for (int dy = -2; dy <= 2 && solid; ++dy) {
        for (int dx = -2; dx <= 2 && solid; ++dx) solid = canvas[(y + dy) * w + x + dx] == colour;
      }
      if (solid) {
        *fx = x;
        *fy = y;
        return true;
      }
    }
  }
  return false;
}

// Over a cropped view the picture is the plain path's laid-out image and the
// menu lies alone on its transparent overlay, at least 160 lines; drawn, the
// window shows the view, the HUD band below it and the menu over both.
TEST(WindowMenuPicture, OverACroppedViewTheLaidOutImageAndTheMenuOnItsOverlay) {
  const std::vector<uint32_t> frame = field_screen();
  OpenMenu menu;
  ViewState view{};  // a field screen at the default aspects
  view.kind = 1;
  std::vector<uint32_t> assembled(static_cast<size_t>(kUploadWidth) * kUploadHeight);
  std::vector<uint32_t> plain(assembled.size());
  std::vector<uint32_t> canvas(kFramePixelCapacity);
  const struct {
    int crop;
    int scale, width, height, lines;
  } cases[] = {{2, 1, 288, 166, 166}, {5, 4, 288, 138, 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crop);
    ViewLayout layout{};
    int canvas_w = 0, lines = 0;
    ASSERT_EQ(window_menu_compose(&menu.state, 1, 1, frame.data(), 336, 242, &view, c.crop, 7, 1, assembled.data(),
                                  &layout, canvas.data(), &canvas_w, &lines),
              c.scale);
    ASSERT_EQ(layout.out_width, c.width);
    ASSERT_EQ(layout.out_height, c.height);
    EXPECT_EQ(canvas_w, c.width);
    EXPECT_EQ(lines, c.lines);
    ViewLayout plain_layout{};
    ASSERT_EQ(output_assemble_image(frame.data(), 336, 242, &view, c.crop, 7, 1, plain.data(), &plain_layout),
              c.scale);
    const auto pixels = static_cast<std::ptrdiff_t>(c.width) * c.scale * c.height * c.scale;
    EXPECT_TRUE(std::equal(assembled.begin(), assembled.begin() + pixels, plain.begin()));
    const std::vector<uint32_t> drawn(canvas.begin(), canvas.begin() + c.width * lines);
    EXPECT_EQ(drawn[c.width - 1], 0u);  // transparent beside the menu
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), kMenuWhite), 0);
  }

  // Drawn on the software renderer with the menu texture and read back.
  ViewLayout layout{};
  int canvas_w = 0, lines = 0;
  ASSERT_EQ(window_menu_compose(&menu.state, 1, 1, frame.data(), 336, 242, &view, 2, 7, 1, assembled.data(), &layout,
                                canvas.data(), &canvas_w, &lines),
            1);
  const std::vector<uint32_t> drawn(canvas.begin(), canvas.begin() + canvas_w * lines);
  int black_x = 0, black_y = 0, clear_x = 0, clear_y = 0;
  ASSERT_TRUE(find_solid(drawn, canvas_w, lines, kMenuBlack, 0, &black_x, &black_y));
  ASSERT_TRUE(find_solid(drawn, canvas_w, 100, 0u, 200, &clear_x, &clear_y));  // in the view, right of the menu
  constexpr int kW = 1152, kH = 760;
  SDL_Surface* surface = SDL_CreateSurface(kW, kH, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  auto texture = [&](int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t != nullptr) SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST);
    return t;
  };
  SDL_Texture* picture = texture(kUploadWidth, kUploadHeight);
  SDL_Texture* overlay = texture(kFrameTextureWidth, kFrameTextureHeight);
  ASSERT_TRUE(picture != nullptr && overlay != nullptr);
  ASSERT_EQ(output_copy_rows(picture, assembled.data(), 288, 166), 0);
  const SDL_Rect rect{0, 0, canvas_w, lines};
  ASSERT_TRUE(SDL_UpdateTexture(overlay, &rect, canvas.data(), canvas_w * 4));
  WindowState w{};
  w.renderer = renderer;
  w.display = settings_display_defaults();
  w.display.aspect = 1;  // square pixels: the image is 4 x 4 times the layout
  w.display.crt = 0;
  w.display.filter = 0;
  ImageOutput out{};
  output_draw_image(&out, &w, picture, 288, 166, 1, 0, 4, overlay, lines, &layout);
  SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
  ASSERT_NE(read, nullptr);
  SDL_Surface* argb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ARGB8888);
  SDL_DestroySurface(read);
  ASSERT_NE(argb, nullptr);
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch)[x] | 0xFF000000u;
  };
  OutputRect image;
  int fx = 0, fy = 0;
  output_rect(kW, kH, 288, 166, 4, &w.display, &image, &fx, &fy);
  ASSERT_EQ(image.w, 288 * 4);
  ASSERT_EQ(image.h, 166 * 4);
  auto window_x = [&](int x) { return image.x + x * 4 + 2; };
  auto window_y = [&](int y) { return image.y + y * 4 + 2; };
  EXPECT_EQ(at(window_x(black_x), window_y(black_y)), kMenuBlack);  // the menu over the view
  EXPECT_EQ(at(window_x(clear_x), window_y(clear_y)), kGreen);      // the view beside it
  EXPECT_EQ(at(image.x + image.w / 2, (image.y + image.h + kH) / 2), 0xFF240000u);  // Wine's band below
  SDL_DestroySurface(argb);
  present_destroy(&w.present);
  SDL_DestroyTexture(overlay);
  SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
}

// Without a layout the frame goes into the canvas faded outside the
// playfield by the view's fade, as the plain picture is, and the menu is
// drawn into it.
TEST(WindowMenuPicture, WithoutALayoutTheFrameIsFadedAndTheMenuDrawnIntoIt) {
  const std::vector<uint32_t> frame = field_screen();
  OpenMenu menu;
  ViewState view{};  // the end of a fade to black through a captured table
  view.kind = 1;
  view.fade = kLayoutFadeMax;
  view.fade_table_valid = 1;
  std::vector<uint32_t> assembled(static_cast<size_t>(kUploadWidth) * kUploadHeight);
  std::vector<uint32_t> canvas(kFramePixelCapacity);
  for (int draw : {0, 1}) {
    SCOPED_TRACE(draw);
    ViewLayout layout{};
    int canvas_w = 0, lines = 0;
    // No assembled-image or overlay texture: no layout, even on a field screen.
    ASSERT_EQ(window_menu_compose(&menu.state, draw, 1, frame.data(), 336, 242, &view, 2, 7, 0, assembled.data(),
                                  &layout, canvas.data(), &canvas_w, &lines),
              0);
    EXPECT_EQ(canvas_w, 336);
    EXPECT_EQ(lines, 242);
    const std::vector<uint32_t> drawn(canvas.begin(), canvas.begin() + 336 * 242);
    EXPECT_EQ(drawn[0], 0xFF000000u);               // the border, faded
    EXPECT_EQ(drawn[200 * 336 + 330], 0xFF000000u); // the HUD rows too
    EXPECT_EQ(drawn[154 * 336 + 311], kGreen);      // the playfield is not
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), kMenuWhite) != 0, draw == 1);
  }
}

}  // namespace
