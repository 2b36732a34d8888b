// The one place that decodes JPEG files (stb_image, JPEG only, 3 channels).
#pragma once

// Decodes size bytes; newly allocated RGB bytes, or null when the bytes are
// not a JPEG of a supported size. Free with jpeg_free.
unsigned char* jpeg_decode_rgb(const unsigned char* bytes, int size, int* width, int* height);
void jpeg_free(unsigned char* pixels);
