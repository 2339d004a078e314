// Draws the program's default picture, "zeus.bmp": 256 x 256, 24-bit, bottom-up.
//  - rings that get finer towards the edge, and a band of one-pixel lines: nearest filtering
//    shimmers on them, linear filtering blurs them, mipmaps turn them grey when the cube is small;
//  - a white arrow pointing up, so a picture on its side or upside down is seen at once;
//  - red, green and blue bars along the bottom, left to right, so a red/blue exchange shows;
//  - a top row of coloured stripes unlike anything below it: a clamped wrap draws it out into
//    streaks.
#include "testing/bitmap_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const int SIZE = 256;
const int BAR_TOP = 40;        // the colour bars fill the rows below this
const int LINES_BOTTOM = 224;  // the one-pixel lines fill the rows from here to just below the top row

constexpr uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

const uint32_t BAR_COLOURS[] = {rgb(220, 20, 20), rgb(20, 200, 40), rgb(30, 60, 230)};
const uint32_t TOP_ROW_COLOURS[] = {rgb(255, 0, 255), rgb(255, 255, 0), rgb(0, 255, 255), rgb(255, 128, 0)};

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

// The colour of pixel (x, y), y counted from the bottom, packed as 0xRRGGBB.
uint32_t zeusColour(int x, int y) {
    if (y == SIZE - 1) return TOP_ROW_COLOURS[(x / 16) % 4];
    if (y < BAR_TOP) return BAR_COLOURS[x * 3 / SIZE];
    if (y >= LINES_BOTTOM) {
        const int v = (x % 2 == 0) ? 235 : 20;
        return rgb(v, v, v);
    }
    if (insideArrow(x, y)) return rgb(255, 255, 255);
    if (nearArrow(x, y)) return rgb(0, 0, 0);
    // Rings: the phase grows with the square of the distance, so they get finer outwards.
    double dx = x - SIZE / 2 + 0.5;
    double dy = y - (BAR_TOP + LINES_BOTTOM) / 2 + 0.5;
    double ring = 0.5 + 0.5 * std::cos((dx * dx + dy * dy) * 0.005);
    return rgb(static_cast<uint8_t>(60 + 150 * ring), static_cast<uint8_t>(90 + 110 * ring),
               static_cast<uint8_t>(140 + 100 * ring));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    const Picture zeus = pictureFromBottom(SIZE, SIZE, zeusColour);
    if (!writeFile(argv[1], writeBitmap(zeus, variantNamed("24-bit")))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
