// Pictures in memory for the offscreen tools: rows top to bottom, tightly packed, 8 bits a channel.
// Pure work: no files, no GL.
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

// Copies the red, green and blue of every pixel of `source` into `target` with its top left at
// (x, y); whatever falls outside `target` is left out.
void pastePicture(Picture& target, int x, int y, const Picture& source);

// An RGBA picture `factor` times smaller each way, each pixel the average of a `factor` x `factor`
// block. Colours are weighted by their alpha, so that a transparent ground does not darken the
// edges it meets. The width and height must be multiples of `factor`.
Picture shrinkPicture(const Picture& rgba, int factor);
