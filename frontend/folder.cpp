/*
 * Finds a folder with a supported disc sheet, beginning with the one saved in the settings and
 * asking the player until a folder passes or the chooser is cancelled or fails. Each round lists
 * the folder's .cue files and has folder_search check them; a failure is shown before the chooser
 * opens. The chooser answers through a callback that fills a FolderDialog and then raises its done
 * flag, which the waiting loop polls. An accepted folder is written to the settings if it changed,
 * and the save path is built from the sheet's name.
 */
#include "frontend/folder.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "frontend/environment.h"
#include "frontend/settings.h"

namespace {

// folder + "/" + name, without a second separator; false when it does not fit.
bool join(char* out, const char* folder, const char* name) {
  const size_t length = std::strlen(folder);
  const bool separated = length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\');
  const int n = std::snprintf(out, kFolderPathSize, "%s%s%s", folder, separated ? "" : "/", name);
  // snprintf returns the length the whole path needs, so a result of kFolderPathSize or more means
  // the path was cut.
  return n >= 0 && n < kFolderPathSize;
}

// Opens the chooser and waits for it, pumping events. 0 with the folder in
// dialog->chosen (empty: cancelled), -1 when no chooser could be shown.
int choose_folder(const char* known, FolderDialog* dialog) {
  dialog->chosen[0] = '\0';
  dialog->failed = 0;
  dialog->error[0] = '\0';
  // The same dialog serves every round; a flag still at 1 from the last one would end the wait at
  // once.
  dialog->done.store(0);
  SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, kFolderDialogTitle);
  if (known != nullptr && known[0] != '\0') SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, known);
  SDL_ShowFileDialogWithProperties(SDL_FILEDIALOG_OPENFOLDER, folder_on_chosen, dialog, props);
  // The acquire pairs with the release in folder_on_chosen, which SDL may call from another
  // thread: once done is seen, chosen, failed and error are complete. Events are pumped because
  // some platforms need them for the dialog to work.
  while (dialog->done.load(std::memory_order_acquire) == 0) {
    SDL_PumpEvents();
    SDL_Delay(kFolderPollMs);
  }
  SDL_DestroyProperties(props);
  if (dialog->failed) {
    std::printf("The folder chooser could not be opened: %s\nGive the game's .cue file on the command line instead.\n",
                dialog->error);
    return -1;
  }
  return 0;
}

void warn(const char* text) {
  // Without a display this fails at once; the message was printed already.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, kFolderBoxTitle, text, nullptr);
}

// The settings with game_folder set to folder, written through a temporary
// file; the line printed either way.
void save_folder(SettingsTable* table, SettingsReadResult read, const char* settings_path, const char* folder) {
  // A key already in the table is overwritten in place, so it needs no free entry even when the
  // table is full.
  bool room = settings_find(table, kFolderSettingsKey, nullptr) != nullptr || table->count < kSettingsMaxEntries;
  // A file that is there but cannot be read is never replaced by one that
  // has lost its keys; a full table has no room for the key.
  if (read != kSettingsReadUnreadable && room && settings_set(table, kFolderSettingsKey, folder) == 0 &&
      settings_write_file(table, settings_path) == 0) {
    std::printf("Game folder saved to %s.\n", settings_path);
  } else {
    std::printf("Could not write the settings to %s\n", settings_path);
  }
}

void make_save_path(char* out, const char* settings_path, const char* cue_path) {
  // The distance from settings_path to this pointer is the length of the folder part, separator
  // included. Settings at conf/settings.ini and a sheet named game.cue give conf/saves/game.brm.
  const char* folder_end = folder_file_name(settings_path);
  const char* name = folder_file_name(cue_path);
  // Only the last dot starts the extension, so a.b.cue keeps a.b as its name.
  const char* dot = std::strrchr(name, '.');
  const int name_length = static_cast<int>(dot != nullptr ? dot - name : static_cast<long>(std::strlen(name)));
  const int n = std::snprintf(out, kFolderPathSize, "%.*ssaves/%.*s.brm", static_cast<int>(folder_end - settings_path),
                              settings_path, name_length, name);
  // A cut path would name some other file: start-up then takes its default.
  if (n < 0 || n >= kFolderPathSize) out[0] = '\0';
}

}  // namespace

void folder_on_chosen(void* userdata, const char* const* file_list, int) {
  FolderDialog* dialog = static_cast<FolderDialog*>(userdata);
  // SDL passes a null list for an error and a list with no entries for a cancelled dialog. The
  // error text is fetched here because SDL keeps it per thread.
  if (file_list == nullptr) {
    dialog->failed = 1;
    std::snprintf(dialog->error, sizeof(dialog->error), "%s", SDL_GetError());
  } else if (file_list[0] != nullptr) {
    // Copied because SDL's list is valid only during the callback.
    std::snprintf(dialog->chosen, sizeof(dialog->chosen), "%s", file_list[0]);
  } else {
    dialog->chosen[0] = '\0';
  }
  // Must stay the last write: the waiting thread reads the other fields, and may reuse the dialog,
  // as soon as it sees the flag.
  dialog->done.store(1, std::memory_order_release);
}

int32_t folder_search(const char* folder, const char* const* names, int count, char* cue_path, char* message,
                      DiscIdentity* identity) {
  // This message stands when there are no names, or when no result ranks above kDiscNoSheet.
  std::snprintf(message, kFolderMessageSize, "There is no .cue file in this folder:\n%s", folder);
  cue_path[0] = '\0';
  int32_t kept = kDiscNoSheet;
  char path[kFolderPathSize];
  char said[kFolderMessageSize];
  for (int i = 0; i < count; ++i) {
    int32_t result;
    DiscIdentity measured{};
    if (std::strlen(folder) >= static_cast<size_t>(kFolderPathSize) || !join(path, folder, names[i])) {
      std::snprintf(said, sizeof(said), "This file is missing or could not be read:\n%s", names[i]);
      path[0] = '\0';
      result = kDiscUnreadable;
    } else {
      result = folder_check_disc_identity(path, said, &measured);
    }
    // The first supported sheet ends the search, and its success wipes any message kept from the
    // sheets before it.
    if (result == kDiscSupported) {
      std::snprintf(cue_path, kFolderPathSize, "%s", path);
      message[0] = '\0';
      if (identity != nullptr) *identity = measured;
      return kDiscSupported;
    }
    // Only a strictly higher severity replaces the kept result, so among equals the message of the
    // first sheet stays.
    if (folder_severity(result) > folder_severity(kept)) {
      kept = result;
      std::snprintf(message, kFolderMessageSize, "%s", said);
    }
  }
  return kept;
}

int folder_ensure(const char* settings_path, char* cue_path, char* save_path) {
  std::unique_ptr<SettingsTable> table(new SettingsTable());
  const SettingsReadResult read = settings_read_file(table.get(), settings_path);
  char saved[kSettingsValueSize];
  // Kept apart from folder, which changes with each choice, so that the end can tell whether there
  // is anything new to save.
  std::snprintf(saved, sizeof(saved), "%s", settings_find(table.get(), kFolderSettingsKey, ""));
  std::unique_ptr<FolderDialog> dialog(new FolderDialog());
  char folder[kFolderChosenSize];
  std::snprintf(folder, sizeof(folder), "%s", saved);
  // True only while the saved folder is the one being tried, so that later warnings do not blame
  // the settings for a folder just chosen.
  bool first_failure = saved[0] != '\0';
  char message[kFolderMessageSize];
  DiscIdentity identity{};
  for (;;) {
    if (folder[0] != '\0') {
      int count = 0;
      char** names = SDL_GlobDirectory(folder, "*.cue", SDL_GLOB_CASEINSENSITIVE, &count);
      // The names are null when the listing fails; a count of 0 then makes it read as a folder
      // without a sheet.
      const int32_t result = folder_search(folder, names, names != nullptr ? count : 0, cue_path, message, &identity);
      SDL_free(names);
      if (result == kDiscSupported) break;
      std::printf("Folder %s: %s\n", folder, message);
      // A hidden window stops here, before the warning box and the chooser, which would wait for
      // an answer.
      if (env_hidden_window()) return -1;
      char text[3 * kFolderMessageSize];
      std::snprintf(text, sizeof(text), "%s%s\n\nPlease choose the folder with the .cue and .bin files of\nOrvane Saga (USA).",
                    first_failure ? "The game folder saved in the settings can no longer be used.\n\n" : "", message);
      warn(text);
      first_failure = false;
    } else if (env_hidden_window()) {
      // No chooser can be answered in a hidden window.
      return -1;
    }
    if (choose_folder(folder, dialog.get()) != 0 || dialog->chosen[0] == '\0') return -1;
    std::snprintf(folder, sizeof(folder), "%s", dialog->chosen);
  }
  const DiscReference* reference = disc_reference();
  if (!reference->known) {
    std::printf("%s was not compared with the supported copy (this build has no reference values): layout CRC-32 "
                "%08X, data CRC-32 %08X.\n",
                folder_file_name(cue_path), identity.layout_crc, identity.data_crc);
  }
  // An unchanged folder leaves the settings file unwritten.
  if (std::strcmp(folder, saved) != 0) {
    const size_t length = std::strlen(folder);
    // Such a folder is used for this run but cannot be kept in the file.
    if (length < static_cast<size_t>(kSettingsValueSize) && std::strpbrk(folder, "\r\n") == nullptr) {
      save_folder(table.get(), read, settings_path, folder);
    }
  }
  make_save_path(save_path, settings_path, cue_path);
  return 0;
}
