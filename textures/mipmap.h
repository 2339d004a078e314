// The smaller mipmap levels of an image, made on the processor. Pure work on memory: no GL.
#pragma once

#include <cstdint>

// The size of the level below a side of `side` texels: half, rounded down, and at least 1.
inline uint32_t nextMipmapSide(uint32_t side) { return side > 1 ? side / 2 : 1; }

// Turns `width` x `height` RGB rows, each padded to a multiple of 4 bytes, into the next smaller
// level, written over the start of the same buffer with the same row padding. Each texel becomes
// the rounded average of the 2 x 2 texels it covers (2 x 1 or 1 x 2 where one side is already 1);
// on an odd side the last row or column is left out.
void halveRgbInPlace(uint8_t* rows, uint32_t width, uint32_t height);
