// Turning the bytes of a BMP file into the pixels that the texture upload takes: bottom-up rows of
// red, green, blue bytes, each row padded to a multiple of 4 bytes (OpenGL ES's default unpack
// alignment). Pure work: the bytes come from whoever supplies them (the file reader, or memory),
// with no files and no GL here.
//
// Reads: Windows information headers of 40, 52, 56, 108 and 124 bytes, the OS/2 1.x header of 12
// bytes and OS/2 2.x headers of 16 to 64; rows bottom-up or top-down; 24-bit; 32-bit and 16-bit,
// plain or with bit-field masks (alpha dropped); 8-, 4-, 2- and 1-bit with a colour table; RLE8 and
// RLE4. Anything else is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A largest side that every image passes.
const uint32_t BITMAP_ANY_SIDE = UINT32_MAX;

enum class BitmapResult { Ok, Malformed, OutOfMemory };

// Converted pixels, owned by whoever holds this.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t rowStride = 0;
    std::unique_ptr<uint8_t[]> pixels;
};

// Where the reader takes a file's bytes from: the file itself, or a copy of it in memory.
struct BitmapSource {
    uint64_t fileSize;
    // Copies `count` bytes from `offset` in the file to `out`; false when they cannot be read.
    bool (*read)(const void* file, uint64_t offset, uint8_t* out, uint64_t count);
    const void* file;
};

// The one way from a file's bytes to converted pixels, for files and memory alike: reads the
// leading bytes, parses them (refusing a side above `largestSide` before any pixel is read),
// allocates the image and reads the pixel data. Rows that need only their red and blue exchanged
// are read straight into the image and exchanged there; RLE data is read a slice at a time, and
// other layouts whole, and converted. Says why in `why` when it fails: Malformed for a file it
// cannot read or that contradicts itself, OutOfMemory when the image or its data cannot be
// allocated.
BitmapResult readBitmap(const BitmapSource& source, uint32_t largestSide, RgbImage& image, std::string& why);

// readBitmap on a whole file already in memory, for tests and the fuzzer.
BitmapResult decodeBitmap(const uint8_t* bytes, size_t size, RgbImage& image, std::string& why,
                          uint32_t largestSide = BITMAP_ANY_SIDE);
