// The game folder: the folder that holds the player's copy of the game disc,
// remembered in the settings file under game_folder. At start-up without a
// game path, folder_ensure checks it and, while it does not hold the
// supported copy, explains why and asks for another with the folder chooser.
#pragma once
#include <atomic>
#include <cstdint>

#include "frontend/folder_disc.h"

constexpr const char* kFolderSettingsKey = "game_folder";
constexpr const char* kFolderDialogTitle = "Choose the Orvane Saga (USA) folder (.cue and .bin files)";
constexpr const char* kFolderBoxTitle = "Orvane Saga";
constexpr uint32_t kFolderPollMs = 10;
// Room for what a chooser may hand back; a folder of 1,024 bytes or more is
// never used (it could not be saved or joined without being cut).
constexpr int kFolderChosenSize = 4096;

// What the chooser's callback hands to the waiting window thread. SDL may
// call back on another thread: the text is written before done is set.
struct FolderDialog {
  char chosen[kFolderChosenSize];  // the first entry; empty on cancel
  std::atomic<int32_t> done;
  int32_t failed;  // no chooser could be shown (an error, not a cancel)
  char error[256];
};

// The chooser's callback (SDL_DialogFileCallback); userdata is the FolderDialog.
void folder_on_chosen(void* userdata, const char* const* file_list, int filter);

// The search of one folder: every name of names (its .cue files) is checked
// in order; 0 ends it with that sheet's path in cue_path. Otherwise the most
// severe result (no sheet < 3 < 2 < 4 < 5; the first of equals) is returned
// with its message; kDiscNoSheet with "There is no .cue file in this
// folder:\n<folder>". identity gets the measures of the sheet found.
int32_t folder_search(const char* folder, const char* const* names, int count, char* cue_path, char* message,
                      DiscIdentity* identity);

// 0 when a usable folder is known: cue_path and save_path (1,024 bytes each)
// hold the game's sheet and "<settings folder>saves/<cue name>.brm". -1 when
// the player cancelled, no chooser could be shown or the window is hidden.
int folder_ensure(const char* settings_path, char* cue_path, char* save_path);
