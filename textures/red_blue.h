// The ways of doing the red/blue exchange that swapRedBlue (textures/bitmap.h) chooses between,
// named so that tests and benchmarks can hold them against each other.
#pragma once

#include <cstdint>

enum class RedBluePath {
    Portable,  // byte by byte; runs anywhere
    Ssse3,     // 16 pixels a step with 128-bit byte shuffles
    Avx2,      // 32 pixels a step with 256-bit byte shuffles
};

inline constexpr RedBluePath RED_BLUE_PATHS[] = {RedBluePath::Portable, RedBluePath::Ssse3, RedBluePath::Avx2};

// "portable", "SSSE3" or "AVX2".
const char* redBluePathName(RedBluePath path);

// Whether this processor has the instructions that `path` needs.
bool redBluePathAvailable(RedBluePath path);

// The exchange of swapRedBlue by one given path, which must be available.
void swapRedBlueBy(RedBluePath path, uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride);

// The path that swapRedBlue takes on this processor: the widest available.
RedBluePath fastestRedBluePath();
