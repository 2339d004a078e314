// Draws the program's default picture, "zeus.bmp": 256 x 256, 24-bit, bottom-up.
//  - rings that get finer towards the edge, and a band of one-pixel lines: nearest filtering
//    shimmers on them, linear filtering blurs them, mipmaps turn them grey when the cube is small;
//  - a white arrow pointing up, so a picture on its side or upside down is seen at once;
//  - red, green and blue bars along the bottom, left to right, so a red/blue exchange shows;
//  - a top row of coloured stripes unlike anything below it: a clamped wrap draws it out into
//    streaks.
#include "testing/bmp_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const int SIZE = 256;
const int BAR_TOP = 40;        // the colour bars fill the rows below this
const int LINES_BOTTOM = 224;  // the one-pixel lines fill the rows from here to just below the top row

struct Rgb {
    uint8_t r, g, b;
};

const Rgb BAR_COLOURS[] = {{220, 20, 20}, {20, 200, 40}, {30, 60, 230}};
const Rgb TOP_ROW_COLOURS[] = {{255, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 128, 0}};

bool insideArrow(int x, int y) {
    const int cx = SIZE / 2;
    if (y >= 60 && y < 140) return std::abs(x - cx) <= 14;                    // shaft
    if (y >= 140 && y < 200) return std::abs(x - cx) <= (200 - y) * 40 / 60;  // head
    return false;
}

bool nearArrow(int x, int y) {
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            if (insideArrow(x + dx, y + dy)) return true;
        }
    }
    return false;
}

Rgb pixelAt(int x, int y) {
    if (y == SIZE - 1) return TOP_ROW_COLOURS[(x / 16) % 4];
    if (y < BAR_TOP) return BAR_COLOURS[x * 3 / SIZE];
    if (y >= LINES_BOTTOM) {
        uint8_t v = (x % 2 == 0) ? 235 : 20;
        return {v, v, v};
    }
    if (insideArrow(x, y)) return {255, 255, 255};
    if (nearArrow(x, y)) return {0, 0, 0};
    // Rings: the phase grows with the square of the distance, so they get finer outwards.
    double dx = x - SIZE / 2 + 0.5;
    double dy = y - (BAR_TOP + LINES_BOTTOM) / 2 + 0.5;
    double ring = 0.5 + 0.5 * std::cos((dx * dx + dy * dy) * 0.005);
    return {static_cast<uint8_t>(60 + 150 * ring), static_cast<uint8_t>(90 + 110 * ring),
            static_cast<uint8_t>(140 + 100 * ring)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(SIZE * SIZE * 3);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            Rgb p = pixelAt(x, y);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    }
    if (!bmp_writer::writeFile(argv[1], bmp_writer::encode24(SIZE, SIZE, rgb))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
