// A 2 x 2 box filter that works in place: texel (x, y) of the smaller level lies at or before the
// first byte of the four texels it is made from, and after every texel already consumed, so a
// single forward pass never overwrites a texel it has yet to read.
#include "textures/mipmap.h"

namespace {

uint64_t rowStride(uint32_t width) { return (uint64_t(width) * 3 + 3) & ~uint64_t(3); }

}  // namespace

void halveRgbInPlace(uint8_t* rows, uint32_t width, uint32_t height) {
    const uint32_t newWidth = nextMipmapSide(width), newHeight = nextMipmapSide(height);
    const uint64_t stride = rowStride(width), newStride = rowStride(newWidth);
    // The second texel of a pair: the next column or row, or the same one on a side of 1.
    const uint64_t right = width > 1 ? 3 : 0;
    const uint64_t up = height > 1 ? stride : 0;
    for (uint32_t y = 0; y < newHeight; ++y) {
        const uint8_t* from = rows + (height > 1 ? 2 * y : y) * stride;
        uint8_t* to = rows + y * newStride;
        for (uint32_t x = 0; x < newWidth; ++x, from += 2 * right, to += 3) {
            for (int c = 0; c < 3; ++c) {
                const unsigned sum = from[c] + from[c + right] + from[c + up] + from[c + up + right];
                to[c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
}
