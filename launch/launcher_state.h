// The launcher's one record: the pictures drawn once (backdrop, thumbnails,
// logo, stars) and the loop's own state. Allocated zeroed by its owner.
#pragma once
#include <cstdint>

constexpr int kBackdropWidth = 384;
constexpr int kBackdropHeight = 216;
constexpr int kCanvasWidth = 768;
constexpr int kCanvasHeight = 432;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 138;
constexpr int kLauncherRows = 3;
constexpr int kMaxStars = 220;

struct LauncherStar {
  uint16_t x;
  uint16_t y;
  uint8_t phase;     // 0..7
  float brightness;  // 0..1
};

struct LauncherThumbnail {
  uint32_t colour[kThumbWidth * kThumbHeight];
  uint32_t grey[kThumbWidth * kThumbHeight];
  int present;
};

struct LauncherState {
  uint32_t backdrop[kBackdropWidth * kBackdropHeight];
  LauncherThumbnail rows[kLauncherRows];
  uint32_t* logo;  // logo_width x logo_height, null until loaded
  int logo_width;
  int logo_height;
  int star_count;
  LauncherStar stars[kMaxStars];

  // Loop state.
  int selected;          // 0..2
  int32_t tick;          // 30 Hz ticks since the start
  int message;           // 0 none, 1 loading, 2 not available
  int typed;             // characters of the message typed so far
  int32_t complete_tick; // tick at which message 1 was fully typed, 0 until then
};

// The title rows: only the first can be started.
struct LauncherGameRow {
  const char* title;
  const char* released;  // the release-year line
  int available;
};
extern const LauncherGameRow kLauncherGameRows[kLauncherRows];

// The typed messages (index 1 and 2; 0 is none).
const char* launcher_message_text(int message);
