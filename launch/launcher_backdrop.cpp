// The 384 x 216 night scene behind the launcher: sky bands, moon, two rough
// ridges and the tower, plus the star list. Drawn once, from a fixed seed, so
// it is the same on every start.
#include "launch/launcher_draw.h"

namespace {

constexpr uint32_t kSky[6] = {0x000024, 0x000048, 0x00006D, 0x24246D, 0x48246D, 0x6D2448};

void put(uint32_t* image, int x, int y, uint32_t colour) {
  if (x >= 0 && x < kBackdropWidth && y >= 0 && y < kBackdropHeight) image[y * kBackdropWidth + x] = colour;
}

void fill(uint32_t* image, int x0, int x1, int y0, int y1, uint32_t colour) {  // inclusive bounds
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) put(image, x, y, colour);
}

}  // namespace

double launcher_random_next(LauncherRandom* random) {
  random->state = (uint32_t)((1103515245ull * random->state + 12345ull) & 0x7FFFFFFFull);
  return random->state / 2147483648.0;
}

void launcher_draw_rough_edge(uint32_t* image, LauncherRandom* random, int base, double amplitude,
                              uint32_t colour, int column_width) {
  double d = base;
  for (int x = 0; x < kBackdropWidth; x += column_width) {
    d += (launcher_random_next(random) - 0.5) * amplitude;
    if (d < base - 22) d = base - 22;
    if (d > base + 8) d = base + 8;
    int top = (int)d;
    if (top < 0) top = 0;
    int x1 = x + column_width - 1;
    if (x1 >= kBackdropWidth) x1 = kBackdropWidth - 1;
    fill(image, x, x1, top, kBackdropHeight - 1, colour);
  }
}

void launcher_draw_backdrop(LauncherState* state) {
  uint32_t* image = state->backdrop;
  LauncherRandom random{11};

  // Sky: six bands, 30 rows each, dithered into the next band in the lower
  // half of each.
  for (int i = 0; i < kBackdropHeight; i++) {
    double t = i / 30.0;
    if (t > 4.999) t = 4.999;
    int b = (int)t;
    double f = t - b;
    for (int x = 0; x < kBackdropWidth; x++) {
      int band = b;
      if (f > 0.5 && 16.0 * f > kDitherMatrix[i % 4][x % 4] + 2) band = b + 1;
      image[i * kBackdropWidth + x] = 0xFF000000u | kSky[band];
    }
  }

  // Moon: a lit disk with its shadowed rim, and four craters.
  for (int dy = -11; dy <= 11; dy++) {
    for (int dx = -11; dx <= 11; dx++) {
      if (dx * dx + dy * dy > 121) continue;
      int x = 338 + dx, y = 30 + dy;
      int lx = x - 334, ly = y - 26;
      put(image, x, y, lx * lx + ly * ly <= 120 ? 0xFFFFFFDAu : 0xFFDADA91u);
    }
  }
  static constexpr int kCraters[4][4] = {{3, 2, 3, 2}, {-5, 4, 2, 2}, {-1, -6, 2, 1}, {5, -3, 1, 2}};
  for (const auto& c : kCraters) fill(image, 338 + c[0], 338 + c[0] + c[2] - 1, 30 + c[1], 30 + c[1] + c[3] - 1, 0xFFB6B66Du);

  launcher_draw_rough_edge(image, &random, 150, 9, 0xFF242448u, 2);

  // Tower with its ledge, merlons and lit windows.
  fill(image, 30, 45, 92, kBackdropHeight - 1, kLauncherNavy);
  fill(image, 28, 47, 98, 100, kLauncherNavy);
  for (int m = 0; m < 5; m++) fill(image, 28 + 4 * m, 29 + 4 * m, 89, 91, kLauncherNavy);
  static constexpr int kWindowRows[6] = {108, 122, 136, 150, 164, 178};
  for (int w = 0; w < 6; w++) {
    int x = (w % 2 == 0) ? 34 : 41;
    fill(image, x, x + 1, kWindowRows[w], kWindowRows[w] + 2, kLauncherYellow);
  }

  launcher_draw_rough_edge(image, &random, 172, 7, kLauncherNavy, 3);

  // Stars, in canvas coordinates; none near the moon.
  state->star_count = 0;
  for (int i = 0; i < kMaxStars; i++) {
    int x = (int)(launcher_random_next(&random) * 768);
    int y = (int)(launcher_random_next(&random) * 250);
    int phase = (int)(launcher_random_next(&random) * 8);
    float brightness = (float)launcher_random_next(&random);
    if ((x - 676) * (x - 676) + (y - 60) * (y - 60) < 901) continue;
    LauncherStar& s = state->stars[state->star_count++];
    s.x = (uint16_t)x;
    s.y = (uint16_t)y;
    s.phase = (uint8_t)phase;
    s.brightness = brightness;
  }
}
