/*
 * Fills, pastes and shrinks pictures held as packed bytes. makePicture sizes the buffer that
 * pixelAt later indexes without bounds checks, so the loops that paste and shrink must keep their
 * coordinates inside.
 */
#include "pictures/picture.h"

Picture makePicture(int width, int height, int channels, const uint8_t* fill) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = fill[i % channels];
    return picture;
}

void pastePicture(Picture& target, int x, int y, const Picture& source) {
    for (int row = 0; row < source.height; ++row) {
        if (y + row < 0 || y + row >= target.height) continue;
        for (int column = 0; column < source.width; ++column) {
            if (x + column < 0 || x + column >= target.width) continue;
            const uint8_t* from = pixelAt(source, column, row);
            uint8_t* to = pixelAt(target, x + column, y + row);
            for (int c = 0; c < 3; ++c) to[c] = from[c];
        }
    }
}

Picture shrinkPicture(const Picture& rgba, int factor) {
    const uint8_t clear[4] = {0, 0, 0, 0};
    Picture small = makePicture(rgba.width / factor, rgba.height / factor, 4, clear);
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};  // colours already multiplied by their alpha
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const uint8_t* p = pixelAt(rgba, x * factor + dx, y * factor + dy);
                    // 32 bits are enough: at a factor of 64 the sum is at most 64 x 64 x 255 x 255
                    // = 266,342,400.
                    for (int c = 0; c < 3; ++c) sum[c] += uint32_t(p[c]) * p[3];
                    sum[3] += p[3];
                }
            }
            uint8_t* out = pixelAt(small, x, y);
            // A wholly transparent block stays clear, and has no alpha sum to divide by.
            if (sum[3] == 0) continue;
            // Adding half the divisor rounds to the nearest. One opaque pixel of red 255 among
            // three clear ones gives red (65025 + 127) / 255 = 255 and alpha (255 + 2) / 4 = 64.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
            const uint32_t count = uint32_t(factor) * factor;
            out[3] = static_cast<uint8_t>((sum[3] + count / 2) / count);
        }
    }
    return small;
}
