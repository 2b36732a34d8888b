// The launcher's fixed texts: its three title rows and its two messages.
#include "launch/launcher_state.h"

const LauncherGameRow kLauncherGameRows[kLauncherRows] = {
    {"Orvane Saga", "on this disc", 1},
    {"Orvane Saga III", "not yet", 0},
    {"Orvane Saga IV", "not yet", 0},
};

const char* launcher_message_text(int message) {
  switch (message) {
    case 1: return "Now loading... Tarn's journey begins.";
    case 2: return "This adventure has not been released yet.";
    default: return nullptr;
  }
}
