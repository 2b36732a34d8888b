// The logo's glow: the logo tinted by a warm ramp, an outline, a dropped
// shadow and a soft glow, prepared once per box size; the per-tick composite
// pulses the glow and sweeps a shine across the logo.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "launch/launcher_draw.h"

namespace {

// t is the fraction of the way down the logo, 0 at the top row and 1 at the bottom; the colour
// parts run from 0 to 255.
struct RampPoint {
  double t, r, g, b;
};
constexpr RampPoint kRamp[5] = {
    {0.0, 255, 250, 214}, {0.3, 255, 214, 92}, {0.5, 255, 246, 196}, {0.62, 236, 164, 30}, {1.0, 120, 62, 8}};

// Finds the segment that holds t and blends its two ends linearly. At t = 0.4, halfway between the
// stops at 0.3 and 0.5, the result is 255, 230, 144. The stops must stay in ascending order of t.
void ramp_colour(double t, double out[3]) {
  for (int i = 0; i < 4; i++) {
    // The last segment takes whatever is left, so out is filled even for t above 1.
    if (t <= kRamp[i + 1].t || i == 3) {
      double span = kRamp[i + 1].t - kRamp[i].t;
      double f = span > 0 ? (t - kRamp[i].t) / span : 0;
      if (f < 0) f = 0;
      if (f > 1) f = 1;
      out[0] = kRamp[i].r + (kRamp[i + 1].r - kRamp[i].r) * f;
      out[1] = kRamp[i].g + (kRamp[i + 1].g - kRamp[i].g) * f;
      out[2] = kRamp[i].b + (kRamp[i + 1].b - kRamp[i].b) * f;
      return;
    }
  }
}

// Rounds to nearest and clamps to a byte (cheaper than lround per pixel).
uint32_t clamp_byte(double v) {
  // Written as a negated test so that NaN also gives 0 instead of reaching the integer cast.
  if (!(v > 0)) return 0;
  if (v >= 254.5) return 255;
  return (uint32_t)(v + 0.5);
}

double wrap_mod(double a, double m) {
  // fmod keeps the sign of a, so -1 modulo 96 comes out as -1 and is lifted to 95.
  double r = std::fmod(a, m);
  return r < 0 ? r + m : r;
}

// One separable pass over rows (horizontal) or columns.
template <typename Op>
void separable(uint8_t* mask, uint8_t* temp, int width, int height, int radius, Op op) {
  // Rows go from mask to temp, then columns from temp back to mask, so the result ends up in mask
  // and temp must hold width * height bytes.
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) temp[(size_t)y * width + x] = op(mask + (size_t)y * width, 1, width, x, radius);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) mask[(size_t)y * width + x] = op(temp + x, width, height, y, radius);
}

uint8_t line_max(const uint8_t* line, int step, int count, int at, int radius) {
  int m = 0;
  int a = at - radius < 0 ? 0 : at - radius, b = at + radius >= count ? count - 1 : at + radius;
  for (int i = a; i <= b; i++)
    if (line[(size_t)i * step] > m) m = line[(size_t)i * step];
  return (uint8_t)m;
}

// A box mean over 2r + 1 along a line, zero outside it, as a running sum.
void line_mean_pass(const uint8_t* in, uint8_t* out, int step, int count, int radius) {
  // The sum starts with the first radius samples; the loop adds the one at at + radius before each
  // output. With radius 2, position 0 covers samples 0 to 2, and sample 0 drops out at position 3.
  // in and out must not overlap, because old samples are read again when they leave.
  int sum = 0;
  for (int i = 0; i < radius && i < count; i++) sum += in[(size_t)i * step];
  for (int at = 0; at < count; at++) {
    if (at + radius < count) sum += in[(size_t)(at + radius) * step];
    if (at - radius - 1 >= 0) sum -= in[(size_t)(at - radius - 1) * step];
    out[(size_t)at * step] = (uint8_t)(sum / (2 * radius + 1));
  }
}

}  // namespace

// Zeroing the struct lets it be freed again or refilled; the struct itself stays with the caller.
void launcher_free_logo_glow(LogoGlow* glow) {
  free(glow->colour);
  free(glow->outline);
  free(glow->shadow);
  free(glow->glow);
  free(glow->output);
  memset(glow, 0, sizeof *glow);
}

// Returns a malloc'd image of width by *out_rows pixels that the caller frees, or null with
// *out_rows left alone.
uint32_t* launcher_tint_logo(const LauncherState* state, int width, int* out_rows) {
  if (!state || !state->logo || state->logo_width <= 0 || state->logo_height <= 0 || width <= 0) return nullptr;
  int rows = (int)((long long)state->logo_height * width / state->logo_width);
  if (rows <= 0) return nullptr;
  uint32_t* image = (uint32_t*)malloc((size_t)width * rows * 4);
  if (!image) return nullptr;
  ContentBox all{0, 0, state->logo_width, state->logo_height};
  launcher_downscale_box(state->logo, state->logo_width, all, image, width, rows);
  for (int y = 0; y < rows; y++) {
    double t = rows > 1 ? (double)y / (rows - 1) : 0.0;
    double ramp[3];
    ramp_colour(t, ramp);
    for (int x = 0; x < width; x++) {
      uint32_t& p = image[(size_t)y * width + x];
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      int m = r > g ? r : g;
      m = m > b ? m : b;
      // The strongest channel decides coverage, so the picture's dark background turns
      // transparent. Above 28 the alpha climbs by 4 per step: 29 gives 4, 60 gives 128, and 92 or
      // more is opaque, which keeps the edges soft.
      if (m <= 28) {
        p = 0;
        continue;
      }
      double lum = std::pow((0.3 * r + 0.59 * g + 0.11 * b) / 255.0, 0.8);
      // v runs from about 0.3 to 1.0625, so dark parts keep some of the ramp's colour and the
      // brightest go slightly past it before clamping.
      double v = std::fmin(lum * 1.1 + 0.35, 1.25) * 0.85;
      uint32_t alpha = m < 92 ? (uint32_t)(m * 4 - 112) : 255;
      p = alpha << 24 | clamp_byte(std::fmin(255.0, v * ramp[0])) << 16 | clamp_byte(std::fmin(255.0, v * ramp[1])) << 8 |
          clamp_byte(std::fmin(255.0, v * ramp[2]));
    }
  }
  *out_rows = rows;
  return image;
}

void launcher_dilate_max(uint8_t* mask, uint8_t* temp, int width, int height, int radius) {
  separable(mask, temp, width, height, radius, line_max);
}

// Three box means in a row come close to a Gaussian blur, at a cost per pixel that does not grow
// with the radius.
void launcher_box_blur3(uint8_t* mask, uint8_t* temp, int width, int height, int radius) {
  for (int pass = 0; pass < 3; pass++) {
    for (int y = 0; y < height; y++) line_mean_pass(mask + (size_t)y * width, temp + (size_t)y * width, 1, width, radius);
    for (int x = 0; x < width; x++) line_mean_pass(temp + x, mask + x, width, height, radius);
  }
}

// Builds everything in a local struct and swaps it in at the end, so a failure returns -1 and
// leaves the old glow usable. glow must be zeroed or filled earlier, since its buffers are freed.
int launcher_make_logo_glow(LogoGlow* glow, const LauncherState* state, int width, int box_height) {
  if (!glow || width <= 0 || box_height <= 0) return -1;
  int rows = 0;
  uint32_t* tinted = launcher_tint_logo(state, width, &rows);
  if (!tinted) return -1;
  // Sizes follow the box height, with a minimum of 1. For 1080 lines q is 21, g 5, o 3, blur 10
  // and padding 41, which leaves room for the outline, the shadow's drop and three blur passes (3
  // + 5 + 30).
  double k = box_height / 100.0;
  int q = (int)(k * 1.9 + 0.5);
  if (q < 1) q = 1;
  int g = (int)(k * 0.5 + 0.5);
  if (g < 1) g = 1;
  int o = (int)(k * 0.25 + 0.5);
  if (o < 1) o = 1;
  int padding = g + 3 * q / 2 + o + 2;
  int blur = (int)((std::sqrt((double)q * q + 1) - 1) * 0.5 + 0.5);
  if (blur < 1) blur = 1;

  LogoGlow made{};
  made.logo_width = width;
  made.logo_rows = rows;
  made.padding = padding;
  made.width = width + 2 * padding;
  made.height = rows + 2 * padding;
  size_t n = (size_t)made.width * made.height;
  made.colour = (uint32_t*)calloc(n, 4);
  made.outline = (uint8_t*)calloc(n, 1);
  made.shadow = (uint8_t*)calloc(n, 1);
  made.glow = (uint8_t*)calloc(n, 1);
  made.output = (uint32_t*)calloc(n, 4);
  uint8_t* temp = (uint8_t*)malloc(n);
  if (!made.colour || !made.outline || !made.shadow || !made.glow || !made.output || !temp) {
    free(temp);
    free(tinted);
    launcher_free_logo_glow(&made);
    return -1;
  }
  for (int y = 0; y < rows; y++) {
    memcpy(made.colour + (size_t)(y + padding) * made.width + padding, tinted + (size_t)y * width, (size_t)width * 4);
  }
  free(tinted);
  for (size_t i = 0; i < n; i++) made.outline[i] = (uint8_t)(made.colour[i] >> 24);
  launcher_dilate_max(made.outline, temp, made.width, made.height, o);
  // The shadow is the outline moved down by g rows; the top g rows stay zero from calloc.
  for (int y = g; y < made.height; y++) memcpy(made.shadow + (size_t)y * made.width, made.outline + (size_t)(y - g) * made.width, (size_t)made.width);
  for (size_t i = 0; i < n; i++) made.glow[i] = made.outline[i] > made.shadow[i] ? made.outline[i] : made.shadow[i];
  launcher_box_blur3(made.glow, temp, made.width, made.height, blur);
  free(temp);
  launcher_free_logo_glow(glow);
  *glow = made;
  return 0;
}

// The returned image belongs to glow and is overwritten by the next call.
const uint32_t* launcher_animate_logo_glow(LogoGlow* glow, int32_t tick) {
  if (!glow || !glow->output) return nullptr;
  // The glow's strength swings from 0.3 at tick 0 to 0.55 at tick 48 and back over 96 ticks.
  double a = (0.5 - 0.5 * std::cos(2.0 * M_PI * wrap_mod(tick, 96) / 96.0)) * 0.25 + 0.3;
  double s = launcher_sweep_position(tick);
  constexpr double kGlow[3] = {255, 186, 60};
  constexpr double kShadow[3] = {58, 28, 0};
  for (int y = 0; y < glow->height; y++) {
    for (int x = 0; x < glow->width; x++) {
      size_t i = (size_t)y * glow->width + x;
      double m = glow->outline[i] / 255.0, d = glow->shadow[i] / 255.0, u = glow->glow[i] / 255.0 * a;
      uint32_t logo = glow->colour[i];
      if ((glow->outline[i] | glow->shadow[i] | glow->glow[i]) == 0 && (logo >> 24) == 0) {
        glow->output[i] = 0;
        continue;
      }
      double l = (logo >> 24) / 255.0;
      // The layer under the logo, premultiplied: glow, then shadow, then the
      // black outline over both.
      double alpha = (1 - d) * u + d;
      double c[3];
      for (int k = 0; k < 3; k++) c[k] = (1 - d) * u * kGlow[k] + d * kShadow[k];
      alpha = (1 - m) * alpha + m;
      for (int k = 0; k < 3; k++) c[k] = (1 - m) * c[k];
      double inv;
      if (l > 0) {
        // The weights are the cosine and sine of 15 degrees, so the shine is a slanted band. It
        // peaks at 0.85 on its centre line and fades out 0.24 logo widths to either side.
        double e = (1.0 - std::fabs(((x - glow->padding) * 0.966 + (y - glow->padding) * 0.259) / glow->logo_width - s) /
                              0.24) * 0.85;
        uint32_t lit = e > 0 ? launcher_brighten(logo, e) : logo;
        double lc[3] = {(double)((lit >> 16) & 0xFF), (double)((lit >> 8) & 0xFF), (double)(lit & 0xFF)};
        for (int k = 0; k < 3; k++) c[k] = l * lc[k] + (1 - l) * c[k];
        alpha = l + (1 - l) * alpha;
      }
      uint32_t A = clamp_byte(alpha * 255.0);
      if (A == 0) {
        glow->output[i] = 0;
        continue;
      }
      // The colours were summed premultiplied; dividing by alpha gives the straight alpha that
      // SDL's normal blend mode expects.
      inv = 1.0 / alpha;
      glow->output[i] = A << 24 | clamp_byte(c[0] * inv) << 16 | clamp_byte(c[1] * inv) << 8 | clamp_byte(c[2] * inv);
    }
  }
  return glow->output;
}
