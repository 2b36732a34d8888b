// Start-up's game steps: loading the image, the backup RAM, the mix gains,
// compiled code or interpreter, lockstep.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compiled/compiled_lookup.h"
#include "console/cd_unit.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/file_io.h"
#include "console/lockstep.h"
#include "frontend/settings_values.h"
#include "game/game_knowledge.h"
#include "frontend/startup.h"

bool startup_is_cue_path(const char* path) {
  size_t length = std::strlen(path);
  // The length test also keeps the tail inside the string: "a.cue" has length 5, so its tail
  // starts at index 1, while ".cue" alone is refused.
  if (length <= 4) return false;
  // In any letter case: sheets made on Windows are often "Game.Cue".
  const char* tail = path + length - 4;
  const char* want = ".cue";
  for (int i = 0; i < 4; ++i) {
    char c = tail[i];
    // Folded by hand for A to Z only, so the locale has no say; the dot and lower-case letters
    // pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

// The order of the tests picks the kind of load: a BIOS path wins over the file name, so with one
// given even a name that does not end in .cue goes to console_setup.
int startup_load_game(Console* console, const char* bios_path, const char* game_path) {
  if (game_path == nullptr) return -1;
  if (bios_path != nullptr) return console_setup(console, bios_path, game_path);
  if (startup_is_cue_path(game_path)) return console_setup(console, nullptr, game_path);
  return rom_load_file(console, game_path);
}

// An option_save that is given but empty is still taken, while an empty folder_save falls through
// to the built name. Only that last route reads game_path, which must not be null there.
int startup_save_path(char* out, int size, const char* option_save, const char* folder_save, const char* game_path) {
  int length;
  if (option_save != nullptr) {
    length = std::snprintf(out, static_cast<size_t>(size), "%s", option_save);
  } else if (folder_save != nullptr && folder_save[0] != '\0') {
    length = std::snprintf(out, static_cast<size_t>(size), "%s", folder_save);
  } else {
    const char* name = game_path;
    // Both separators count on any host. The search for the dot starts at name, so a dot in a
    // folder is not taken: "games/v1.2/Saga" gives "Saga" with no dot and "saves/Saga.brm".
    for (const char* p = game_path; *p != '\0'; ++p) {
      if (*p == '/' || *p == '\\') name = p + 1;
    }
    const char* dot = std::strrchr(name, '.');
    int name_length = static_cast<int>(dot != nullptr ? dot - name : static_cast<long>(std::strlen(name)));
    length = std::snprintf(out, static_cast<size_t>(size), "saves/%.*s.brm", name_length, name);
  }
  // snprintf returns the length the whole text needs, without its terminator, so one test serves
  // all three routes. "saves/Saga.brm" has 14 characters: it fits in 15 bytes but not in 14.
  if (length < 0 || length >= size) {
    // A cut path would name some other file.
    if (size > 0) out[0] = '\0';
    return -1;
  }
  return 0;
}

// The bytes go to a local buffer first, so save_ram keeps its contents on every outcome but
// kSaveLoaded.
SaveLoadResult startup_load_backup_ram(uint8_t* save_ram, const char* path) {
  SaveLoadResult result = kSaveAbsent;
  int error = 0;
  // Cleared so that a value left by an earlier call cannot pass for this one's. A failed open that
  // sets no errno counts as unreadable, which keeps the file.
  errno = 0;
  FILE* file = file_open_utf8(path, "rb");
  if (file == nullptr) {
    // A file that is there but cannot be opened still holds the player's
    // progress: it must not be written over either.
    if (errno != ENOENT && errno != ENOTDIR) {
      result = kSaveUnreadable;
      error = errno;
    }
  } else {
    uint8_t bytes[kSaveRamBytes];
    errno = 0;
    size_t got = std::fread(bytes, 1, sizeof(bytes), file);
    uint8_t extra;
    // The extra read must find the end of the file. A file of 2,049 bytes fills the buffer but
    // yields one more byte, and one of 2,047 already fails on got.
    bool exact = got == sizeof(bytes) && std::fread(&extra, 1, 1, file) == 0 && std::feof(file) != 0;
    // A read error and a short file both leave got too small; only ferror tells them apart. EIO
    // stands in when the library set no errno.
    if (std::ferror(file)) {
      result = kSaveUnreadable;
      error = errno != 0 ? errno : EIO;
    } else {
      // Provisional: an exact file also passes here and is turned into kSaveLoaded below.
      result = kSaveRejected;
    }
    std::fclose(file);
    if (exact && result == kSaveRejected) {
      std::memcpy(save_ram, bytes, sizeof(bytes));
      std::printf("Save loaded from %s.\n", path);
      return kSaveLoaded;
    }
  }
  std::printf("No save in %s: new save memory.\n", path);
  if (result == kSaveRejected) {
    std::printf("The file %s is not a save of 2,048 bytes: it is kept as it is and will not be written over.\n",
                path);
  } else if (result == kSaveUnreadable) {
    std::printf("The file %s cannot be read (%s): it is kept as it is and will not be written over.\n", path,
                file_error_text(error));
  }
  return result;
}

void startup_mix_gains(FrontendState* state, int print) {
  if (state->console.cd_unit == nullptr) return;
  if (state->options.mf_mix) {
    if (print) std::printf("Sound mixed as in Marrowfen (--mf-mix).\n");
    return;
  }
  settings_mix_from_volumes(&state->volumes, &state->console.mix);
  if (print) {
    const VolumeSettings& v = state->volumes;
    std::printf("Volumes: master %d%%, CD music %d%%, chip music %d%%, effects %d%%, voices %d%%.\n", v.master,
                v.cd_music, v.chip_music, v.effects, v.voices);
  }
}

void startup_setup_lockstep(FrontendState* state) {
  Console* reference = &state->reference;
  if (startup_load_game(reference, state->options.bios_path, state->game_path) != 0) {
    // Silently without lockstep, as when it cannot be had at all.
    console_teardown(reference);
    state->lockstep_on = 0;
    return;
  }
  console_reset(reference);
  // Copied after the reset, and as it stands at this moment, so the main console's gains must be
  // set before this call.
  reference->mix = state->console.mix;
  if (reference->cd_unit != nullptr) {
    // Both consoles must begin from the same backup RAM, or they would differ as soon as the game
    // reads its save.
    std::memcpy(reference->cd_unit->save_ram, state->session_start_save, kSaveRamBytes);
  }
  // The reference console only interprets: its code_lookup stays null.
  lockstep_start(&state->lockstep, &state->console, reference);
  state->console.step_hook = lockstep_hook;
  state->console.lockstep = &state->lockstep;
  std::printf("Lockstep on: the interpreter runs alongside and checks every instruction.\n");
}

void startup_choose_code(FrontendState* state) {
  // Only the main console gets the lookup: the reference console, the
  // menu's copies and the launcher's console always interpret.
  CompiledInstall choice = compiled_install_choice(state->console.rom_crc32, state->options.interpret_only);
  if (choice == kCompiledInstallLookup) state->console.code_lookup = compiled_code_lookup;
  state->code_installed = choice == kCompiledInstallLookup;
  std::fputs(compiled_install_message(choice), stdout);

  // Without compiled code both sides would be interpreting, and the comparison would show nothing.
  state->lockstep_on = state->options.lockstep;
  if (state->lockstep_on && !state->code_installed) {
    std::printf("--lockstep compares the recompiled code with the interpreter; without recompiled code, ignored.\n");
    state->lockstep_on = 0;
  }
  startup_lockstep_or_hooks(state);
}

void startup_lockstep_or_hooks(FrontendState* state) {
  if (state->lockstep_on) startup_setup_lockstep(state);
  // Tested again and not joined by an else: startup_setup_lockstep clears lockstep_on when the
  // reference does not load, and the run then falls back to the game-knowledge hook.
  state->hook_installed = state->lockstep_on ? 0 : 1;
  if (state->lockstep_on) {
    // The lockstep checker has the step hook: no tracker runs.
    game_knowledge_stay_off();
    return;
  }
  game_knowledge_start(&state->console);
}
