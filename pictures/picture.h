// Pictures in memory: rows top to bottom, tightly packed, 8 bits a channel. The offscreen tools draw
// them and write them as PNG files; the tests, the fuzzer's seeds, the default picture and the
// benchmarks write them as BMP files (testing/bitmap_writer.h). Pure work: no files, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;  // 3: red, green, blue; 4: red, green, blue, alpha
    std::vector<uint8_t> pixels;
};

// A `width` x `height` picture filled with `fill` (`channels` bytes).
Picture makePicture(int width, int height, int channels, const uint8_t* fill);

// The first byte of pixel (x, y), counted from the top left.
inline uint8_t* pixelAt(Picture& picture, int x, int y) {
    return &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * picture.channels];
}
inline const uint8_t* pixelAt(const Picture& picture, int x, int y) {
    return &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * picture.channels];
}

// The red, green and blue of pixel (x, y) packed as 0xRRGGBB, and the same set; alpha is left alone.
inline uint32_t colourAt(const Picture& picture, int x, int y) {
    const uint8_t* p = pixelAt(picture, x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline void setColour(Picture& picture, int x, int y, uint32_t colour) {
    uint8_t* p = pixelAt(picture, x, y);
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

// An RGB picture whose pixel (x, y), y counted from the bottom as in a BMP file and in the rows the
// texture upload takes, is `colour(x, y)` packed as 0xRRGGBB.
template <typename Colour>
Picture pictureFromBottom(uint32_t width, uint32_t height, Colour colour) {
    const uint8_t black[3] = {0, 0, 0};
    Picture picture = makePicture(int(width), int(height), 3, black);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) setColour(picture, int(x), int(height - 1 - y), colour(x, y));
    }
    return picture;
}

// Copies the red, green and blue of every pixel of `source` into `target` with its top left at
// (x, y); whatever falls outside `target` is left out.
void pastePicture(Picture& target, int x, int y, const Picture& source);

// An RGBA picture `factor` times smaller each way, each pixel the average of a `factor` x `factor`
// block. Colours are weighted by their alpha, so that a transparent ground does not darken the
// edges it meets. The width and height must be multiples of `factor`.
Picture shrinkPicture(const Picture& rgba, int factor);
