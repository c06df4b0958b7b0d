// ScaleImageSmooth: the Lanczos reduction behind the smooth thumbnail filter.
#pragma once

#include "bitmap24.h"
#include "jpeg_image.h"

// Resamples `source` into `target`, whose size the caller has set, with a three-lobed Lanczos kernel applied
// to the pixels' own (sRGB) values, each side by its own ratio. On a reduction the kernel widens with the
// ratio, so every target pixel weighs all the source pixels near it: thin lines and small text neither break
// up nor blur into the background. An enlargement interpolates. Values beyond 0..255 (the kernel's overshoot
// at hard edges) are clamped. An empty target is left alone. Throws std::invalid_argument when the source is
// empty but the target is not, and std::runtime_error when the memory for the work is missing (or the
// library refuses the sizes).
void ScaleImageSmooth(const TBitmap24& source, TBitmap24& target);

// The same from a JPEG's coded planes (TJpegImage::ToPlanes): luma and chroma are each resampled from their
// own samples, and the colour is converted to RGB at the target's size only.
void ScaleImageSmooth(const TJpegPlanes& source, TBitmap24& target);
