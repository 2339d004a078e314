// The kernels of the red/blue exchange: its implementations, one for each instruction set, that
// swapRedBlue (textures/bitmap_layout.h) chooses between, named so that tests and benchmarks can hold them
// against each other.
#pragma once

#include <cstdint>

enum class RedBlueKernel {
    Portable,  // byte by byte; runs anywhere
    Ssse3,     // 16 pixels a step with 128-bit byte shuffles
    Avx2,      // 32 pixels a step with 256-bit byte shuffles
};

inline constexpr RedBlueKernel RED_BLUE_KERNELS[] = {RedBlueKernel::Portable, RedBlueKernel::Ssse3,
                                                     RedBlueKernel::Avx2};

// "portable", "SSSE3" or "AVX2".
const char* redBlueKernelName(RedBlueKernel kernel);

// Whether this processor has the instructions that `kernel` needs.
bool redBlueKernelAvailable(RedBlueKernel kernel);

// The exchange of swapRedBlue with one given kernel, which must be available.
void swapRedBlueWith(RedBlueKernel kernel, uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride);

// The kernel that swapRedBlue takes on this processor: the widest available.
RedBlueKernel fastestRedBlueKernel();
