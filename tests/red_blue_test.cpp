// The red/blue exchange by each of its kernels, byte loop and vector shuffles alike, on rows of every
// width up to a few vector blocks and beyond, with and without row padding.
#include "textures/red_blue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

const uint32_t HEIGHT = 3;
const size_t GUARD = 64;  // bytes past the last row that no kernel may touch

uint8_t channel(uint32_t x, uint32_t y, uint32_t c) { return uint8_t(x * 7 + y * 31 + c * 85 + 1); }

// Padding and the guard hold bytes that differ from their neighbours, so that exchanging any two
// of them shows.
std::vector<uint8_t> background(uint64_t rowStride) {
    std::vector<uint8_t> rows(HEIGHT * rowStride + GUARD);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13 + 5);
    return rows;
}

// Rows of blue, green, red pixels as a file holds them.
std::vector<uint8_t> fileRows(uint32_t width, uint64_t rowStride) {
    std::vector<uint8_t> rows = background(rowStride);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) rows[y * rowStride + x * 3 + c] = channel(x, y, 2 - c);
        }
    }
    return rows;
}

// The same pixels in red, green, blue order, padding and guard as they were.
std::vector<uint8_t> exchangedRows(uint32_t width, uint64_t rowStride) {
    std::vector<uint8_t> rows = background(rowStride);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) rows[y * rowStride + x * 3 + c] = channel(x, y, c);
        }
    }
    return rows;
}

std::vector<uint32_t> widths() {
    std::vector<uint32_t> all;
    for (uint32_t w = 1; w <= 100; ++w) all.push_back(w);
    for (uint32_t w : {255u, 256u, 257u, 1000u, 4096u, 4099u}) all.push_back(w);
    return all;
}

// Both strides a width can meet: the file's own (padded to 4 bytes, none for multiples of 4) and
// one with 13 bytes more, so that no row ends where the next one starts.
std::vector<uint64_t> strides(uint32_t width) {
    uint64_t padded = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    return {padded, padded + 13};
}

// The kernels that this processor has, one case each; those it lacks are not listed, so that
// every case shown has run.
std::vector<RedBlueKernel> availableKernels() {
    std::vector<RedBlueKernel> kernels;
    for (RedBlueKernel kernel : RED_BLUE_KERNELS) {
        if (redBlueKernelAvailable(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

}  // namespace

// The kernel's name in the cases' names.
void PrintTo(RedBlueKernel kernel, std::ostream* out) { *out << redBlueKernelName(kernel); }

class RedBlueExchange : public testing::TestWithParam<RedBlueKernel> {};

TEST_P(RedBlueExchange, ExchangesEveryPixelAndLeavesPaddingAlone) {
    for (uint32_t width : widths()) {
        for (uint64_t stride : strides(width)) {
            std::vector<uint8_t> rows = fileRows(width, stride);
            swapRedBlueWith(GetParam(), rows.data(), width, HEIGHT, stride);
            EXPECT_EQ(rows, exchangedRows(width, stride)) << "width " << width << ", stride " << stride;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernel, RedBlueExchange, testing::ValuesIn(availableKernels()));
