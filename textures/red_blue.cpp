// The red/blue exchange that turns the file's blue-green-red pixels into red-green-blue ones. A
// byte loop manages about a byte a cycle, far below what the cache delivers, so on x86 processors
// the pixels are exchanged in blocks of 48 or 96 bytes with byte shuffles (pshufb). The build
// targets plain x86-64, so those functions alone are compiled for SSSE3 or AVX2, and the widest
// that the processor has is chosen once at run time.
#include "textures/bitmap_layout.h"
#include "textures/red_blue.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVALUNE_X86 1
#endif

namespace {

// `count` pixels from `p` on.
void swapPixels(uint8_t* p, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i, p += 3) std::swap(p[0], p[2]);
}

#ifdef CORVALUNE_X86

// pshufb works on 16-byte lanes. A lane starting at byte 16k of a run of pixels starts at byte
// k mod 3 of a pixel, so it has one of three phases. Within its lane a byte goes where the
// in-lane mask says; a pixel that straddles two lanes has its red or blue byte taken from the
// neighbouring lane, which the neighbour mask picks out of a register holding the last four bytes
// of the lane before (bytes 12-15) and the first four of the lane after (bytes 0-3). -1 gives 0,
// and the two results are ORed.
// clang-format off
alignas(16) const int8_t IN_LANE[3][16] = {
    { 2,  1,  0,  5,  4,  3,  8,  7,  6, 11, 10,  9, 14, 13, 12, -1},  // lane starts at a pixel
    { 0, -1,  4,  3,  2,  7,  6,  5, 10,  9,  8, 13, 12, 11, -1, 15},  // at a pixel's second byte
    {-1,  3,  2,  1,  6,  5,  4,  9,  8,  7, 12, 11, 10, 15, 14, 13},  // at a pixel's third byte
};
alignas(16) const int8_t FROM_NEIGHBOURS[3][16] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  1},  // next lane's byte 1
    {-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  0, -1},  // previous lane's 15, next's 0
    {14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // previous lane's byte 14
};
// clang-format on

__attribute__((target("ssse3"))) __m128i lane(const int8_t* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Three lanes of phases 0, 1 and 2: 48 bytes, 16 pixels, a step.
__attribute__((target("ssse3"))) void swapPixelsSsse3(uint8_t* p, uint64_t count) {
    const __m128i in0 = lane(IN_LANE[0]), in1 = lane(IN_LANE[1]), in2 = lane(IN_LANE[2]);
    const __m128i from0 = lane(FROM_NEIGHBOURS[0]), from1 = lane(FROM_NEIGHBOURS[1]), from2 = lane(FROM_NEIGHBOURS[2]);
    for (uint64_t blocks = count / 16; blocks > 0; --blocks, p += 48) {
        __m128i* v = reinterpret_cast<__m128i*>(p);
        const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2);
        // Neighbours of b: a's byte 15 and c's byte 0 side by side, at 0 and 1 ...
        const __m128i aroundB = _mm_alignr_epi8(c, a, 15);
        // ... which the mask of phase 1 expects at 15 and 0: rotate them there.
        const __m128i neighboursOfB = _mm_alignr_epi8(aroundB, aroundB, 1);
        _mm_storeu_si128(v, _mm_or_si128(_mm_shuffle_epi8(a, in0), _mm_shuffle_epi8(b, from0)));
        _mm_storeu_si128(v + 1, _mm_or_si128(_mm_shuffle_epi8(b, in1), _mm_shuffle_epi8(neighboursOfB, from1)));
        _mm_storeu_si128(v + 2, _mm_or_si128(_mm_shuffle_epi8(c, in2), _mm_shuffle_epi8(b, from2)));
    }
    swapPixels(p, count % 16);
}

__attribute__((target("avx2"))) __m256i lanes(const int8_t* low, const int8_t* high) {
    return _mm256_setr_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(low)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(high)));
}

__attribute__((target("avx2"))) __m256i load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) __m256i load16Twice(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Six lanes, phases 0, 1, 2, 0, 1, 2: 96 bytes, 32 pixels, a step. Each register's neighbours
// come straight from memory: the lanes one before and one after it are the 32 bytes 16 bytes
// earlier and later, except before the first lane and after the last, where a copy of the lane
// itself stands in (its phase needs no neighbour on that side).
__attribute__((target("avx2"))) void swapPixelsAvx2(uint8_t* p, uint64_t count) {
    const __m256i in01 = lanes(IN_LANE[0], IN_LANE[1]), from01 = lanes(FROM_NEIGHBOURS[0], FROM_NEIGHBOURS[1]);
    const __m256i in20 = lanes(IN_LANE[2], IN_LANE[0]), from20 = lanes(FROM_NEIGHBOURS[2], FROM_NEIGHBOURS[0]);
    const __m256i in12 = lanes(IN_LANE[1], IN_LANE[2]), from12 = lanes(FROM_NEIGHBOURS[1], FROM_NEIGHBOURS[2]);
    const int PREVIOUS_LAST_DWORDS = 0x88;  // dword 3 of each lane from the lanes before
    for (uint64_t blocks = count / 32; blocks > 0; --blocks, p += 96) {
        const __m256i x = load32(p), y = load32(p + 32), z = load32(p + 64);
        const __m256i lanes12 = load32(p + 16), lanes34 = load32(p + 48);
        const __m256i lane0Twice = load16Twice(p), lane5Twice = load16Twice(p + 80);
        const __m256i aroundX = _mm256_blend_epi32(lanes12, lane0Twice, PREVIOUS_LAST_DWORDS);
        const __m256i aroundY = _mm256_blend_epi32(lanes34, lanes12, PREVIOUS_LAST_DWORDS);
        const __m256i aroundZ = _mm256_blend_epi32(lane5Twice, lanes34, PREVIOUS_LAST_DWORDS);
        __m256i* out = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(out, _mm256_or_si256(_mm256_shuffle_epi8(x, in01), _mm256_shuffle_epi8(aroundX, from01)));
        _mm256_storeu_si256(out + 1,
                            _mm256_or_si256(_mm256_shuffle_epi8(y, in20), _mm256_shuffle_epi8(aroundY, from20)));
        _mm256_storeu_si256(out + 2,
                            _mm256_or_si256(_mm256_shuffle_epi8(z, in12), _mm256_shuffle_epi8(aroundZ, from12)));
    }
    swapPixelsSsse3(p, count % 32);
}

#endif

using SwapFunction = void (*)(uint8_t*, uint64_t);

SwapFunction functionFor(RedBlueKernel kernel) {
    switch (kernel) {
#ifdef CORVALUNE_X86
    case RedBlueKernel::Ssse3:
        return swapPixelsSsse3;
    case RedBlueKernel::Avx2:
        return swapPixelsAvx2;
#endif
    default:
        return swapPixels;
    }
}

}  // namespace

const char* redBlueKernelName(RedBlueKernel kernel) {
    switch (kernel) {
    case RedBlueKernel::Portable:
        return "portable";
    case RedBlueKernel::Ssse3:
        return "SSSE3";
    case RedBlueKernel::Avx2:
        return "AVX2";
    }
    return "?";
}

bool redBlueKernelAvailable(RedBlueKernel kernel) {
    switch (kernel) {
    case RedBlueKernel::Portable:
        return true;
#ifdef CORVALUNE_X86
    case RedBlueKernel::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case RedBlueKernel::Avx2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

RedBlueKernel fastestRedBlueKernel() {
    static const RedBlueKernel fastest = redBlueKernelAvailable(RedBlueKernel::Avx2)    ? RedBlueKernel::Avx2
                                         : redBlueKernelAvailable(RedBlueKernel::Ssse3) ? RedBlueKernel::Ssse3
                                                                                        : RedBlueKernel::Portable;
    return fastest;
}

void swapRedBlueWith(RedBlueKernel kernel, uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride) {
    SwapFunction swap = functionFor(kernel);
    // Rows without padding follow one another with no gap: one run of pixels.
    if (rowStride == uint64_t(width) * 3) {
        swap(rows, uint64_t(width) * height);
        return;
    }
    for (uint32_t y = 0; y < height; ++y) swap(rows + y * rowStride, width);
}

void swapRedBlue(uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride) {
    swapRedBlueWith(fastestRedBlueKernel(), rows, width, height, rowStride);
}
