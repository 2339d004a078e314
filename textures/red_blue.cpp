// The red/blue exchange that turns the file's blue-green-red pixels into red-green-blue ones.
#include "textures/bitmap.h"

#include <utility>

void swapRedBlue(uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* p = rows + y * rowStride;
        for (uint32_t x = 0; x < width; ++x, p += 3) std::swap(p[0], p[2]);
    }
}
