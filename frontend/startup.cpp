// SDL_main's start-up sequence, from the defaults to the window loop.
#include "frontend/startup.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cd_unit.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/coverage.h"
#include "console/vdc_frame_log.h"
#include "frontend/display_mode.h"
#include "console/file_io.h"
#include "frontend/environment.h"
#include "frontend/folder.h"
#include "frontend/input.h"
#include "frontend/menufont.h"
#include "frontend/platform/priority.h"
#include "frontend/platform/quit_signals.h"
#include "frontend/save_ram.h"
#include "frontend/session_file.h"
#include "frontend/settings.h"
#include "game/equip.h"
#include "frontend/sfx_cache.h"
#include "frontend/settings_values.h"
#include "frontend/shutdown.h"
#include "frontend/window_loop.h"
#include "picture/render.h"

namespace {

constexpr int32_t kStartVolume = 100;

// The values in force when no settings file is read. They differ from the
// settings file's own defaults, which fill keys missing from a file.
// Start-up's defaults are the settings file's, but windowed: they stay in
// force when no settings file is read.
DisplaySettings startup_display_defaults() {
  DisplaySettings d = settings_display_defaults();
  d.fullscreen = 0;
  return d;
}

void set_defaults(FrontendState* state) {
  options_defaults(&state->options);
  game_thread_init(&state->game);
  state->volumes = {kStartVolume, kStartVolume, kStartVolume, kStartVolume, kStartVolume, 1};
  state->pause_in_background = 1;
  state->record_sessions = 0;
  state->window.display = startup_display_defaults();
  *settings_bindings() = kDefaultBindings;
  state->menu_hidden = env_is_set("VUD_MENU_HIDDEN") ? 1 : 0;
}

// Frees what start-up made when it ends the process early. Nothing is
// written: a run that never started changes no file.
int early_exit(FrontendState* state, int code) {
  FrameHandshake* h = &state->handshake;
  if (h->pacing_semaphore != nullptr) SDL_DestroySemaphore(h->pacing_semaphore);
  if (h->frame_ready_semaphore != nullptr) SDL_DestroySemaphore(h->frame_ready_semaphore);
  if (h->frame_mutex != nullptr) SDL_DestroyMutex(h->frame_mutex);
  h->pacing_semaphore = h->frame_ready_semaphore = nullptr;
  h->frame_mutex = nullptr;
  if (state->sound_stream != nullptr) SDL_DestroyAudioStream(state->sound_stream);
  state->sound_stream = nullptr;
  if (state->window.renderer != nullptr) SDL_DestroyRenderer(state->window.renderer);
  if (state->window.window != nullptr) SDL_DestroyWindow(state->window.window);
  state->window.renderer = nullptr;
  state->window.window = nullptr;
  if (state->sdl_started) SDL_Quit();
  state->sdl_started = 0;
  console_teardown(&state->reference);
  if (state->console.coverage != nullptr) {
    CoverageState* coverage = state->console.coverage;
    state->console.coverage = nullptr;
    state->console.origin_map = nullptr;
    coverage_destroy(coverage);
  }
  shutdown_free_picture(state);
  console_teardown(&state->console);
  sound_capture_free(&state->game.sound.capture);
  if (state->save_lock != nullptr) std::fclose(state->save_lock);
  state->save_lock = nullptr;
  session_log_free(&state->input_script);
  session_recorder_free(&state->recorder);
  return code;
}

int init_video(FrontendState* state) {
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    std::fprintf(stderr,
                 "Without a display, run with SDL_VIDEO_DRIVER=offscreen (no window is shown) or under Xvfb "
                 "(xvfb-run -a).\n");
    // Whatever SDL did manage to start is let go with it.
    SDL_Quit();
    return -1;
  }
  state->sdl_started = 1;
  return 0;
}

// The game font kept beside the settings: its first 1,280 bytes, accepted
// only with the expected digest. Without a reference digest the file is
// neither read nor (later) written.
void load_menu_font(FrontendState* state) {
  if (!state->menu_font_pending || state->menu_font_path[0] == '\0') return;
  FILE* file = file_open_utf8(state->menu_font_path, "rb");
  if (file == nullptr) return;
  uint8_t block[kMenuFontBytes];
  const size_t got = std::fread(block, 1, sizeof(block), file);
  std::fclose(file);
  if (got == sizeof(block) && menufont_accept(block)) state->menu_font_pending = 0;
}

void read_settings(FrontendState* state) {
  settings_load(state->settings_path, &state->volumes, &state->intro_to_menu, &state->pause_in_background,
                &state->window.display, &state->record_sessions);
  if (settings_folder(state->settings_path, state->settings_folder, kFrontendPathSize) != 0) {
    state->settings_folder[0] = '\0';
  }
  // The settings' "sessions" folder only when neither --record nor --input
  // names what this run does with sessions.
  if (state->record_sessions && state->options.record_folder == nullptr && state->options.input_script == nullptr) {
    int folder = std::snprintf(state->record_folder, kFrontendPathSize, "%ssessions", state->settings_folder);
    if (folder < 0 || folder >= kFrontendPathSize) state->record_folder[0] = '\0';
  }
  int length = std::snprintf(state->menu_font_path, kFrontendPathSize, "%s%s", state->settings_folder,
                             kMenuFontFileName);
  if (length < 0 || length >= kFrontendPathSize) state->menu_font_path[0] = '\0';
  load_menu_font(state);
}

void load_menu_effects(FrontendState* state) {
  const VolumeSettings& v = state->volumes;
  launcher_audio_reset(&state->menu_audio, v.cd_music / 100.0f * (v.master / 100.0f),
                       v.effects / 100.0f * (v.master / 100.0f));
  if (state->settings_path[0] == '\0') return;
  char path[1200];
  int length = std::snprintf(path, sizeof path, "%.*slauncher_sfx.bin", 1100, state->settings_folder);
  if (length < 0 || length >= static_cast<int>(sizeof path)) return;
  if (sfxcache_load(path, &state->menu_audio) == 0) std::printf("Options menu: Orvane effects read from %s.\n", path);
}

void load_backup_ram(FrontendState* state) {
  CdUnit* unit = state->console.cd_unit;
  const char* option_save = state->options.save_path;
  state->save_rejected = kSaveKeepNone;
  if (option_save != nullptr && option_save[0] == '\0') {
    std::printf("No save in %s: new save memory.\n", "(an empty path: --save names no file)");
    state->save_rejected = kSaveKeepPathEmpty;
  } else if (startup_save_path(state->save_path, kFrontendPathSize, option_save, state->folder_save_path,
                               state->game_path) != 0) {
    // Too long to name: treat like a file we must not touch.
    std::printf("No save in %s: new save memory.\n", "(a path too long)");
    state->save_rejected = kSaveKeepPathTooLong;
  } else {
    SaveLoadResult result = startup_load_backup_ram(unit->save_ram, state->save_path);
    state->save_loaded = result == kSaveLoaded;
    if (result == kSaveRejected) state->save_rejected = kSaveKeepWrongSize;
    if (result == kSaveUnreadable) state->save_rejected = kSaveKeepUnreadable;
    // A second Quillrun on the same save would write over the first one's
    // progress at its end (or the first over the second's).
    if (result == kSaveLoaded && save_ram_lock(state->save_path, &state->save_lock) != 0) {
      state->save_rejected = kSaveKeepInUse;
    }
    if (state->save_rejected != kSaveKeepNone) save_ram_report_alternates(state->save_path);
  }
  std::memcpy(state->session_start_save, unit->save_ram, kSaveBytes);
}

void open_sound(FrontendState* state) {
  if (state->options.turbo) {
    std::printf("No sound: %s\n", SDL_GetError());
    return;
  }
  if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    std::printf("No sound: %s\n", SDL_GetError());
    return;
  }
  SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, kSoundRate};
  SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
  if (stream == nullptr) {
    std::printf("No sound: %s\n", SDL_GetError());
    return;
  }
  sound_queue_put_silence(stream, kSilenceFrames);
  SDL_ResumeAudioStreamDevice(stream);
  state->sound_stream = stream;
}

int open_window(FrontendState* state) {
  int width = 0, height = 0;
  startup_window_size(&state->window.display, &state->options, &width, &height);
  bool hidden = env_hidden_window();
  SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | (hidden ? SDL_WINDOW_HIDDEN : 0);
  if (!SDL_CreateWindowAndRenderer(kWindowTitle, width, height, flags, &state->window.window,
                                   &state->window.renderer)) {
    std::fprintf(stderr, "Failed to create the window: %s\n", SDL_GetError());
    return -1;
  }
  state->window.vsync_off = state->options.vrr || hidden ? 1 : 0;
  if (state->options.vrr) std::printf("--vrr mode: V-Sync off (for G-Sync/FreeSync).\n");
  WindowState* w = &state->window;
  w->hidden = hidden ? 1 : 0;
  w->size_override_width = state->options.window_width;
  w->size_override_height = state->options.window_height;
  if (state->game_loaded) {
    // The plan makes the window the game's clock and sets the game's speed.
    w->window_paces = &state->handshake.window_paces;
    w->speed_ratio_ppm = &state->handshake.speed_ratio_ppm;
  }
  display_apply_window_mode(w, 0);
  return 0;
}

SDL_Texture* streaming_texture(SDL_Renderer* renderer, int width, int height) {
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
  return texture;
}

// A render context with its own 2048 x 968 output buffer; false when the
// buffer cannot be had (the context is then left without one).
bool create_render_context(RenderContext* ctx) {
  const size_t pixels = static_cast<size_t>(kMotionImageWidth) * kMotionImageHeight;
  uint32_t* out = static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t)));
  render_context_init(ctx, out, out != nullptr ? kMotionImageWidth : 0, out != nullptr ? kMotionImageHeight : 0);
  return out != nullptr;
}

int create_textures(FrontendState* state) {
  WindowState* w = &state->window;
  w->frame_texture = streaming_texture(w->renderer, kFrameTextureWidth, kFrameTextureHeight);
  if (w->frame_texture == nullptr) {
    std::fprintf(stderr, "Failed to create the texture: %s\n", SDL_GetError());
    return -1;
  }
  // The smooth-motion reset: smooth motion starts from nothing tracked, and
  // the equipment caches get the art and empty keys.
  motion_tracker_reset(&state->prep.tracker);
  motion_walk_rhythm_reset(&state->prep.walk_rhythm, state->options.walk_rhythm_first,
                           state->options.walk_rhythm_last);
  equip_cache_reset(&state->window_equipment, equip_data_current());
  equip_cache_reset(&state->prep_equipment, equip_data_current());
  // With a game, in this order and stopping at the first failure: the two
  // render contexts, the smooth-motion image texture, GPU motion's textures
  // and the GPU composition texture. GPU motion is usable only when all of
  // them exist; frame capture depends on the smooth-motion image texture
  // alone.
  if (state->game_loaded && create_render_context(&state->window_render) &&
      create_render_context(&state->prep_render)) {
    w->motion_texture = streaming_texture(w->renderer, kMotionImageWidth, kMotionImageHeight);
  }
  state->gpu_motion.uploaded.frame = -1;
  if (w->motion_texture != nullptr && motion_gpu_create(&state->gpu_motion, w->renderer)) {
    w->composition_texture = streaming_texture(w->renderer, kMotionImageWidth, kMotionImageHeight);
    if (w->composition_texture == nullptr) motion_gpu_destroy(&state->gpu_motion);
  }
  // Smooth motion draws with the snapshot's palette, which the publication
  // replaces by the smoothed one while smooth fades are on. The preparation
  // draws with the console's colours, as its redraw check compares.
  state->window_render.palette_from_snapshot = 1;
  w->assembled_texture = streaming_texture(w->renderer, kMotionImageWidth, kMotionImageHeight);
  w->menu_texture = streaming_texture(w->renderer, kFrameTextureWidth, kFrameTextureHeight);
  w->hud_texture = streaming_texture(w->renderer, kHudStripWidth, kHudStripHeight);
  return 0;
}

// VUD_PROFILE: this thread (the window thread) is the one sampled. Anything
// that cannot be had means no profiler, silently.
void start_profiler(FrontendState* state) {
  PlatformSampler* sampler = platform_sampler_create();
  if (sampler == nullptr) return;
  const ProfilerPlatform platform = platform_sampler_interface(sampler);
  Profiler* profiler = &state->profiler;
  if (profiler_init(profiler, &platform, kProfileSamples) != 0) {
    platform_sampler_destroy(sampler);
    return;
  }
  profiler->thread = SDL_CreateThread(profiler_thread_main, "profiler", profiler);
  if (profiler->thread == nullptr) {
    profiler_free(profiler);
    platform_sampler_destroy(sampler);
    return;
  }
  state->sampler = sampler;
}

void setup_game_thread(FrontendState* state) {
  GameThread* game = &state->game;
  game->console = &state->console;
  if (state->lockstep_on) {
    game->reference = &state->reference;
    game->lockstep = &state->lockstep;
  }
  game->handshake = &state->handshake;
  game->frame = &state->published;
  game->run.lockstep = state->lockstep_on;
  game->run.turbo = state->options.turbo;
  game->run.frames_limit = state->options.frames_limit;
  game->run.audio_log = env_is_set("VUD_AUDIO_LOG") ? 1 : 0;
  game->run.has_cd_unit = state->console.cd_unit != nullptr;
  game->run.hook_installed = state->hook_installed;
  game->menu_test_frame.store(state->options.menu_test_frame);
  game->menu_font_pending = state->menu_font_pending;
  game->menu_font_path = state->menu_font_path[0] != '\0' ? state->menu_font_path : nullptr;
  game->menu_clips = &state->menu_audio;
  game->menu_effects.effects_gain = state->menu_audio.effects_gain;
  game->sound.audio_log = game->run.audio_log;
  game->sound.hiccup_ms = state->options.audio_hiccup_ms;
  if (state->options.input_script != nullptr) game->input_script = &state->input_script;
  if (state->record_folder[0] != '\0') {
    // The copy of the save only for a CD game whose save came from its file.
    const bool copy_save = state->console.cd_unit != nullptr && state->save_loaded;
    SessionRecorder* recorder = &state->recorder;
    if (session_recorder_start(recorder, state->record_folder, state->game_path, state->options.bios_path,
                               copy_save ? state->session_start_save : nullptr) == 0) {
      recorder->sound = &game->sound;
      game->recorder = recorder;
      state->recording = 1;
    }
  }
  if (state->options.audio_wav_path != nullptr && sound_capture_start(&game->sound.capture) == 0) {
    game->sound.capture_on = 1;
  }
}

}  // namespace

void startup_window_size(const DisplaySettings* display, const StartupOptions* options, int* width, int* height) {
  int scale = display->window_scale;
  *height = scale * kFrameLines;
  // The TV's pixel aspect: 1,024 / 3.5 per unit of scale, halves away from zero.
  *width = display->aspect == 1 ? scale * 256 : static_cast<int>(std::lround(scale * 1024 / 3.5));
  if (options->window_width > 0 && options->window_height > 0) {
    *width = options->window_width;
    *height = options->window_height;
  }
}

void startup_intro_skip(FrontendState* state) {
  GameThread* game = &state->game;
  IntroSkipState* intro = &game->intro;
  bool has_cd = state->console.cd_unit != nullptr;
  *intro = IntroSkipState{};
  if (state->options.bios_path == nullptr && state->options.input_script == nullptr && !state->lockstep_on &&
      has_cd) {
    intro->straight_to_menu = 1;
    intro->intro_to_menu = state->intro_to_menu ? 1 : 0;
    if (intro->intro_to_menu) {
      intro->fast_forward = 1;
      game->fast_forwarding.store(1);
      std::printf("Straight to the menu (Skip intro option): fast-forward from frame 0.\n");
    } else {
      std::printf("Intro: Enter skips to the next screen.\n");
    }
  }
  intro->skip_at = state->options.skip_at;
  game->menu_blocked.store(has_cd && !state->lockstep_on ? 1 : 0);
}

int frontend_main(FrontendState* state, int argc, char** argv) {
  // Defaults, then the command line.
  set_defaults(state);
  options_parse(&state->options, argc, argv);
  StartupOptions* options = &state->options;
  const int32_t asked_width = options->window_width, asked_height = options->window_height;
  if (options_check_window_size(options) != 0) {
    std::printf("--window-size %ld x %ld is outside %ld x %ld to %ld x %ld: the window size comes from the settings.\n",
                static_cast<long>(asked_width), static_cast<long>(asked_height),
                static_cast<long>(kOptionsWindowMinWidth), static_cast<long>(kOptionsWindowMinHeight),
                static_cast<long>(kOptionsWindowMax), static_cast<long>(kOptionsWindowMax));
  }
  state->game_path = options->game_path;
  if (options->record_folder != nullptr) {
    int length = std::snprintf(state->record_folder, kFrontendPathSize, "%s", options->record_folder);
    if (length < 0 || length >= kFrontendPathSize) {
      // A cut folder would be some other folder: nothing is recorded.
      std::printf("Could not write the session to %s\n", options->record_folder);
      state->record_folder[0] = '\0';
    }
  }
  state->intro_to_menu = options->intro_to_menu;
  if (options->config_path != nullptr) {
    std::snprintf(state->settings_path, kFrontendPathSize, "%s", options->config_path);
  }

  // The folder route.
  if (options->game_path == nullptr && options->bios_path == nullptr) {
    if (init_video(state) != 0) return early_exit(state, 1);
    if (options->config_path == nullptr && settings_default_path(state->settings_path, kFrontendPathSize) != 0) {
      state->settings_path[0] = '\0';
    }
    if (folder_ensure(state->settings_path, state->folder_game_path, state->folder_save_path) != 0) {
      std::printf("No folder chosen: quitting.\n");
      return early_exit(state, 0);
    }
    state->game_path = state->folder_game_path;
    state->game_from_folder = 1;
  }

  // --launcher-wav: the launcher's export ends the run with its result.
  if (options->launcher_wav_folder != nullptr) {
    if (state->game_path == nullptr) return early_exit(state, 1);
    if (state->launcher.export_wav == nullptr) {
      std::fprintf(stderr, "--launcher-wav: this program has no launcher.\n");
      return early_exit(state, 1);
    }
    return early_exit(state, state->launcher.export_wav(state->game_path, options->launcher_wav_folder));
  }

  // The launcher decision (the launcher itself is not in this tree yet).
  state->launcher_on = options->launcher == 1 ||
                       (state->game_from_folder && options->input_script == nullptr && options->frames_limit < 0 &&
                        !options->turbo && options->menu_test_frame < 0);

  // --input, read before the game loads.
  if (options->input_script != nullptr && session_read_file(options->input_script, &state->input_script) != 0) {
    std::printf("Could not read the script %s\n", options->input_script);
    return early_exit(state, 1);
  }

  // The game.
  if (startup_load_game(&state->console, options->bios_path, state->game_path) != 0) {
    // Set-up keeps the BIOS image once it loaded: without it, the BIOS failed.
    if (options->bios_path != nullptr && state->game_path != nullptr && state->console.rom == nullptr) {
      std::printf("BIOS image not loaded (%s): showing test pattern.\n", options->bios_path);
    } else {
      std::printf("ROM not found (%s): showing test pattern.\n", state->game_path ? state->game_path : "none");
    }
    console_teardown(&state->console);
    state->game_loaded = 0;
  } else {
    state->game_loaded = 1;
    console_reset(&state->console);
    if (menufont_digest_known()) {
      state->menu_font_pending = 1;
    } else {
      std::printf(
          "Menu font: this build has no reference digest of the game's font; the menu uses its built-in letters.\n");
    }
    if (state->settings_path[0] != '\0') read_settings(state);
    if (state->console.cd_unit != nullptr) {
      startup_mix_gains(state, 1);
      load_backup_ram(state);
    }
    startup_choose_code(state);
    if (options->coverage_folder != nullptr) {
      CoverageState* coverage = coverage_create();
      if (coverage != nullptr) {
        state->console.coverage = coverage;
        std::printf("Recording coverage (will be saved to %s when the window closes).\n", options->coverage_folder);
      } else {
        std::printf("No memory for the coverage: going on without recording.\n");
      }
    }
  }

  // Video (again on the folder route) and gamepads.
  if (init_video(state) != 0) return early_exit(state, 1);
  platform_quit_on_hangup();
  if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) std::printf("No controllers: %s\n", SDL_GetError());

  // Sound, window, a first black picture. No Direct3D timing queries
  // on this platform: --frame-timing reports what it can without them.
  open_sound(state);
  if (open_window(state) != 0) return early_exit(state, 1);
  SDL_SetRenderDrawColor(state->window.renderer, 0, 0, 0, 255);
  SDL_RenderClear(state->window.renderer);
  SDL_RenderPresent(state->window.renderer);

  // The launcher, for a CD game when the decision is on. Its options menu may
  // have changed the volumes, so the mix follows them afterwards.
  if (state->game_loaded && state->launcher_on && state->console.cd_unit != nullptr && state->launcher.run != nullptr) {
    LauncherContext context{&state->volumes,       &state->intro_to_menu,  &state->pause_in_background,
                            &state->menu,          state->settings_path,   &state->window,
                            &state->menu_font_pending, state->menu_font_path, nullptr};
    const int go_on = state->launcher.run(state->sound_stream, &context, state->game_path, state->settings_folder,
                                          options->launcher_test_folder);
    if (!state->options.mf_mix) startup_mix_gains(state, 0);
    if (go_on == 0) {
      std::printf("Quitting from the launcher.\n");
      return early_exit(state, 0);
    }
    if (state->sound_stream != nullptr) {
      SDL_ClearAudioStream(state->sound_stream);
      sound_queue_put_silence(state->sound_stream, kSilenceFrames);
    }
  }
  // The options menu's effect clips, from the cache the launcher writes.
  if (state->game_loaded && state->console.cd_unit != nullptr) load_menu_effects(state);

  // Textures, the pace log.
  if (create_textures(state) != 0) return early_exit(state, 1);
  state->handshake.pace_log = env_is_set("VUD_PACE_LOG") ? 1 : 0;

  // The threads, only with a game.
  if (state->game_loaded) {
    FrameHandshake* h = &state->handshake;
    h->sound_stream = state->sound_stream;
    h->pacing_semaphore = SDL_CreateSemaphore(0);
    h->frame_ready_semaphore = SDL_CreateSemaphore(0);
    h->frame_mutex = SDL_CreateMutex();
    if (h->pacing_semaphore == nullptr || h->frame_ready_semaphore == nullptr || h->frame_mutex == nullptr) {
      std::fprintf(stderr, "Failed to create the game thread: %s\n", SDL_GetError());
      return early_exit(state, 1);
    }
    setup_game_thread(state);
    startup_intro_skip(state);
    // Frame capture, when the smooth-motion image texture exists.
    state->game.frame_capture_on.store(0);
    if (state->window.motion_texture != nullptr) {
      state->frame_log = vdc_frame_log_create();
      if (state->frame_log != nullptr) {
        state->console.vdc.frame_log = state->frame_log;
        state->game.frame_log = state->frame_log;
        state->game.frame_capture_on.store(1);
      }
    }
    state->game.pad_buttons.store(input_read_pad());
    if (!options->turbo) {
      platform_raise_process_priority();
      SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    }
    if (env_is_set("VUD_PROFILE")) start_profiler(state);
    if (prep_start(&state->prep, h, &state->published, options->prep_inline, options->turbo,
                   options->prep_hashes_path) != 0) {
      return early_exit(state, 1);
    }
    state->game.prep_semaphore = state->prep.prep_semaphore;
    if (state->prep_render.out != nullptr) state->prep.render = &state->prep_render;
    state->prep.equipment = &state->prep_equipment;
    state->game.instant_dialog_flag.store(state->window.display.instant_dialog);
    state->game_start_ns = SDL_GetTicksNS();
    state->game_thread = game_thread_create(game_thread_main, &state->game);
    if (state->game_thread == nullptr) {
      std::fprintf(stderr, "Failed to create the game thread: %s\n", SDL_GetError());
      prep_stop_thread(&state->prep);
      return early_exit(state, 1);
    }
  }

  // The window loop, then the shutdown.
  window_loop(state);
  return shutdown_run(state);
}
