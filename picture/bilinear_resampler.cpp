// The bilinear resampler of the reduction: 16.16 fixed-point weights, a portable and an SSE4.1 row kernel.
#include "bilinear_resampler.h"

#include "mul_div.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A 16.16 position reaches 65535 plus a fraction.
constexpr int kMaxSide = 65536;

// One target column's source pixels and horizontal fraction; the same for every row.
struct ColumnTap {
    uint32_t left;   // byte offset of source column t
    uint32_t right;  // byte offset of column t + 1 (t itself at the right edge)
    uint32_t z;      // fraction of the way from t to t + 1, in 1/65536
};

// One target row from source rows r0 (weight a) and r1 (weight b); a + b = 65537.
void ScaleRowScalar(const uint8_t* r0, const uint8_t* r1, uint32_t a, uint32_t b, const ColumnTap* taps,
                    int count, uint8_t* out) {
    for (int x = 0; x < count; ++x, out += 3) {
        const ColumnTap& tap = taps[x];
        // MulDiv(z, a, 65536) for these non-negative operands; z x a + 32768 < 2^32.
        const uint32_t w2 = (tap.z * a + 32768) >> 16, w1 = a - w2;
        const uint32_t w4 = (tap.z * b + 32768) >> 16, w3 = b - w4;
        const uint8_t* const p0 = r0 + tap.left;
        const uint8_t* const p1 = r0 + tap.right;
        const uint8_t* const q0 = r1 + tap.left;
        const uint8_t* const q1 = r1 + tap.right;
        // At most (255 x 65537) >> 16 = 255: always fits the byte.
        out[2] = static_cast<uint8_t>((p0[2] * w1 + p1[2] * w2 + q0[2] * w3 + q1[2] * w4) >> 16);
        out[1] = static_cast<uint8_t>((p0[1] * w1 + p1[1] * w2 + q0[1] * w3 + q1[1] * w4) >> 16);
        out[0] = static_cast<uint8_t>((p0[0] * w1 + p1[0] * w2 + q0[0] * w3 + q1[0] * w4) >> 16);
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define BILDORO_HAVE_SSE41_KERNEL 1

// The same arithmetic with the three bytes of a pixel side by side in 32-bit lanes: identical results, about
// twice as fast. Loads 4 bytes per pixel, which TBitmap24's spare bytes keep inside the allocation.
__attribute__((target("sse4.1"))) inline __m128i PixelLanes(const uint8_t* pixel) {
    uint32_t bytes;
    std::memcpy(&bytes, pixel, 4);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(bytes)));
}

__attribute__((target("sse4.1"))) void ScaleRowSse41(const uint8_t* r0, const uint8_t* r1, uint32_t a,
                                                     uint32_t b, const ColumnTap* taps, int count,
                                                     uint8_t* out) {
    for (int x = 0; x < count; ++x, out += 3) {
        const ColumnTap& tap = taps[x];
        const uint32_t w2 = (tap.z * a + 32768) >> 16, w1 = a - w2;
        const uint32_t w4 = (tap.z * b + 32768) >> 16, w3 = b - w4;
        const __m128i top =
            _mm_add_epi32(_mm_mullo_epi32(PixelLanes(r0 + tap.left), _mm_set1_epi32(int(w1))),
                          _mm_mullo_epi32(PixelLanes(r0 + tap.right), _mm_set1_epi32(int(w2))));
        const __m128i bottom =
            _mm_add_epi32(_mm_mullo_epi32(PixelLanes(r1 + tap.left), _mm_set1_epi32(int(w3))),
                          _mm_mullo_epi32(PixelLanes(r1 + tap.right), _mm_set1_epi32(int(w4))));
        __m128i value = _mm_srli_epi32(_mm_add_epi32(top, bottom), 16);
        value = _mm_packs_epi32(value, value);
        value = _mm_packus_epi16(value, value);
        const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(value));
        std::memcpy(out, &pixel, 2);
        out[2] = static_cast<uint8_t>(pixel >> 16);
    }
}
#endif

using RowKernel = void (*)(const uint8_t*, const uint8_t*, uint32_t, uint32_t, const ColumnTap*, int,
                           uint8_t*);

RowKernel ChooseKernel(ResamplerKernel kernel) {
#ifdef BILDORO_HAVE_SSE41_KERNEL
    static const bool haveSse41 = __builtin_cpu_supports("sse4.1");
    if (kernel == ResamplerKernel::Automatic && haveSse41) return ScaleRowSse41;
#else
    (void)kernel;
#endif
    return ScaleRowScalar;
}

}  // namespace

void ScaleBitmapBilinear(const TBitmap24& source, TBitmap24& target) {
    ScaleBitmapBilinear(source, target, ResamplerKernel::Automatic);
}

void ScaleBitmapBilinear(const TBitmap24& source, TBitmap24& target, ResamplerKernel kernel) {
    const int W = source.Width(), H = source.Height();
    const int w = target.Width(), h = target.Height();
    if (target.IsEmpty()) return;
    if (source.IsEmpty())
        throw std::invalid_argument("Cannot resample an empty picture to " + std::to_string(w) + " x " +
                                    std::to_string(h));
    if (W == w && H == h) {
        target = source;
        return;
    }
    if (std::max({W, H, w, h}) > kMaxSide)
        throw std::invalid_argument("Cannot resample " + std::to_string(W) + " x " + std::to_string(H) +
                                    " to " + std::to_string(w) + " x " + std::to_string(h) +
                                    ": sides are limited to 65536 pixels");

    // With one column or row the step is never added, so its value (MulDiv's -1 on overflow) does not matter.
    const uint32_t xstep = static_cast<uint32_t>(MulDiv(W - 1, 65536, w));
    const uint32_t ystep = static_cast<uint32_t>(MulDiv(H - 1, 65536, h));

    std::vector<ColumnTap> taps(static_cast<size_t>(w));
    uint32_t sx = 0;
    for (ColumnTap& tap : taps) {
        // Clamping only matters when enlarging: a reduction never reaches past column W - 2.
        const uint32_t t = std::min<uint32_t>(sx >> 16, static_cast<uint32_t>(W - 1));
        tap.left = t * 3;
        tap.right = std::min<uint32_t>(t + 1, static_cast<uint32_t>(W - 1)) * 3;
        tap.z = sx & 0xFFFF;
        sx += xstep;
    }

    const RowKernel scaleRow = ChooseKernel(kernel);
    uint8_t* out = target.ScanLine(0);
    const std::ptrdiff_t rowDistance = h > 1 ? target.ScanLine(1) - out : 0;  // measured, not assumed
    uint32_t sy = 0;
    for (int y = 0; y < h; ++y, sy += ystep, out += rowDistance) {
        const int iy = std::min(static_cast<int>(sy >> 16), H - 1);
        const uint8_t* const r0 = source.ScanLine(iy);
        const uint8_t* const r1 =
            iy < H - 1 ? source.ScanLine(iy + 1) : r0;  // the last row pairs with itself
        // Row weights total 65537, so a uniform colour c gives (c x 65537) >> 16 = c exactly.
        const uint32_t a = ((~sy) & 0xFFFF) + 1;
        const uint32_t b = (sy & 0xFFFF) + 1;
        scaleRow(r0, r1, a, b, taps.data(), w, out);
    }
}
