// Pictures for the launcher: JPEG files read whole, cropped to their content,
// averaged down and dithered to the 8-level palette.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/file_io.h"
#include "launch/jpeg_decode.h"
#include "launch/launcher_draw.h"

namespace {

// Pictures are outside input: a file far larger than any cover picture is
// refused before it is read whole.
constexpr long kMaxJpegBytes = 64L * 1024 * 1024;

int channel(uint32_t p, int shift) { return (int)((p >> shift) & 0xFF); }

int largest_channel(uint32_t p) {
  int r = channel(p, 16), g = channel(p, 8), b = channel(p, 0);
  int m = r > g ? r : g;
  return m > b ? m : b;
}

// Rounds half away from zero.
int round_away(double v) { return (int)(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

// Reads the whole file, decodes it to packed RGB and widens that to opaque 32-bit pixels. On
// success the caller owns *out_pixels and releases it with free; a failure returns -1 and leaves
// the three outputs untouched.
int launcher_load_jpeg(const char* path, uint32_t** out_pixels, int* out_width, int* out_height) {
  if (!path || !out_pixels || !out_width || !out_height) return -1;
  FILE* f = file_open_utf8(path, "rb");
  if (!f) return -1;
  long size = -1;
  if (fseeko(f, 0, SEEK_END) == 0) size = (long)ftello(f);
  if (size <= 0 || size > kMaxJpegBytes || fseeko(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return -1;
  }
  unsigned char* bytes = (unsigned char*)malloc((size_t)size);
  if (!bytes) {
    fclose(f);
    return -1;
  }
  size_t got = fread(bytes, 1, (size_t)size, f);
  fclose(f);
  // A short read would leave uninitialised bytes at the end of the buffer, so the decoder must not
  // see it.
  if (got != (size_t)size) {
    free(bytes);
    return -1;
  }
  int w = 0, h = 0;
  unsigned char* rgb = jpeg_decode_rgb(bytes, (int)size, &w, &h);
  free(bytes);
  if (!rgb) return -1;
  // Width x height x 4 must fit in a size_t allocation and an int pixel count.
  if (w <= 0 || h <= 0 || (unsigned long long)w * (unsigned long long)h > 0x1FFFFFFFull) {
    jpeg_free(rgb);
    return -1;
  }
  size_t count = (size_t)w * (size_t)h;
  uint32_t* pixels = (uint32_t*)malloc(count * 4);
  if (!pixels) {
    jpeg_free(rgb);
    return -1;
  }
  for (size_t i = 0; i < count; i++) {
    // The RGB bytes 12 34 56 (hex) become 0xFF123456.
    pixels[i] = 0xFF000000u | ((uint32_t)rgb[3 * i] << 16) | ((uint32_t)rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
  }
  jpeg_free(rgb);
  *out_pixels = pixels;
  *out_width = w;
  *out_height = h;
  return 0;
}

// Counts the bright pixels of each row and column, then spans the box from the first to the last
// one above its threshold; dark gaps in between stay inside. Returns -1, with box unwritten, when
// no row or no column passes.
int launcher_find_content_box(const uint32_t* pixels, int width, int height, ContentBox* box) {
  if (!pixels || width <= 0 || height <= 0 || !box) return -1;
  // A row needs more than t content pixels (t grows with big pictures, so
  // that noise in a dark border does not count).
  int row_t = width >= 512 ? width / 256 : 1;
  // At a height of 1024 a column needs at least 5 content pixels, below 512 at least 2.
  int col_t = height >= 512 ? height / 256 : 1;
  int* col_count = (int*)calloc((size_t)width, sizeof(int));
  if (!col_count) return -1;
  int first_row = -1, last_row = -1;
  for (int y = 0; y < height; y++) {
    int n = 0;
    const uint32_t* row = pixels + (size_t)y * width;
    for (int x = 0; x < width; x++) {
      if (largest_channel(row[x]) > 48) {
        n++;
        col_count[x]++;
      }
    }
    if (n > row_t) {
      if (first_row < 0) first_row = y;
      last_row = y;
    }
  }
  int first_col = -1, last_col = -1;
  for (int x = 0; x < width; x++) {
    if (col_count[x] > col_t) {
      if (first_col < 0) first_col = x;
      last_col = x;
    }
  }
  free(col_count);
  if (first_row < 0 || first_col < 0) return -1;
  box->x = first_col;
  box->y = first_row;
  box->w = last_col - first_col + 1;
  box->h = last_row - first_row + 1;
  return 0;
}

// Each destination pixel is the mean of the source block it covers. When shrinking, neighbouring
// blocks meet without gap or overlap: 300 rows to 138 start with rows 0-1, 2-3 and 4-5. stride is
// the source row length in pixels, and the box must lie within the source.
void launcher_downscale_box(const uint32_t* source, int stride, ContentBox box, uint32_t* destination,
                            int width, int height) {
  for (int i = 0; i < height; i++) {
    int y0 = box.y + (int)((long long)i * box.h / height);
    int y1 = box.y + (int)((long long)(i + 1) * box.h / height);
    // When the box is smaller than the target, both edges can fall on the same row (100 rows to
    // 138: 0 and 0). Taking one row then also keeps n above zero for the division.
    if (y1 <= y0) y1 = y0 + 1;
    for (int j = 0; j < width; j++) {
      int x0 = box.x + (int)((long long)j * box.w / width);
      int x1 = box.x + (int)((long long)(j + 1) * box.w / width);
      if (x1 <= x0) x1 = x0 + 1;
      unsigned long long r = 0, g = 0, b = 0, n = 0;
      for (int y = y0; y < y1; y++) {
        const uint32_t* row = source + (size_t)y * stride;
        for (int x = x0; x < x1; x++) {
          r += (row[x] >> 16) & 0xFF;
          g += (row[x] >> 8) & 0xFF;
          b += row[x] & 0xFF;
          n++;
        }
      }
      destination[(size_t)i * width + j] =
          0xFF000000u | (uint32_t)(r / n) << 16 | (uint32_t)(g / n) << 8 | (uint32_t)(b / n);
    }
  }
}

// Works in place. Each channel is scaled to 0..7, shifted by the matrix entry for its position and
// rounded, so a flat area between two levels becomes a pattern of both.
void launcher_dither_thumbnail(uint32_t* pixels, int grey) {
  for (int row = 0; row < kThumbHeight; row++) {
    for (int col = 0; col < kThumbWidth; col++) {
      uint32_t& p = pixels[row * kThumbWidth + col];
      double c[3] = {(double)channel(p, 16), (double)channel(p, 8), (double)channel(p, 0)};
      if (grey) {
        // The weights add up to 1 and 0.6 darkens, so white becomes 153, or 4.2 on the level
        // scale.
        double l = (0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]) * 0.6;
        c[0] = c[1] = c[2] = l;
      }
      // A matrix entry of 8 gives no bias and 0 gives -0.45: a channel of 128, 3.51 on the scale,
      // then goes to level 4 or level 3.
      double bias = (kDitherMatrix[row % 4][col % 4] / 16.0 - 0.5) * 0.9;
      uint32_t out = 0xFF000000u;
      for (int k = 0; k < 3; k++) {
        int v = round_away(c[k] / 255.0 * 7.0 + bias);
        if (v < 0) v = 0;
        if (v > 7) v = 7;
        out |= (uint32_t)kLevelTable[v] << (16 - 8 * k);
      }
      p = out;
    }
  }
}

// Index 0 makes the logo, 1 to 3 the thumbnails of rows 0 to 2. On -1 the state is unchanged.
int launcher_make_thumbnail(LauncherState* state, int index, const uint32_t* pixels, int width, int height) {
  if (!state || index < 0 || index > 3) return -1;
  ContentBox box;
  if (launcher_find_content_box(pixels, width, height, &box) != 0) return -1;
  if (index == 0) {
    // The logo: the content's full width and the top four fifths of its rows.
    int rows = box.h * 4 / 5;
    if (rows <= 0) return -1;
    uint32_t* logo = (uint32_t*)malloc((size_t)box.w * rows * 4);
    if (!logo) return -1;
    for (int y = 0; y < rows; y++) {
      memcpy(logo + (size_t)y * box.w, pixels + (size_t)(box.y + y) * width + box.x, (size_t)box.w * 4);
    }
    // The old logo goes only once the new one is complete, so a failed call keeps the earlier
    // picture. The state owns the buffer.
    free(state->logo);
    state->logo = logo;
    state->logo_width = box.w;
    state->logo_height = rows;
    return 0;
  }
  LauncherThumbnail& t = state->rows[index - 1];
  launcher_downscale_box(pixels, width, box, t.colour, kThumbWidth, kThumbHeight);
  // The copy is taken before either dither, so the grey is weighted from the averaged colours and
  // not from palette levels.
  memcpy(t.grey, t.colour, sizeof t.grey);
  launcher_dither_thumbnail(t.colour, 0);
  launcher_dither_thumbnail(t.grey, 1);
  t.present = 1;
  return 0;
}
