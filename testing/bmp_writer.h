// Writes 24-bit uncompressed BMP files, for the default picture and for test fixtures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bmp_writer {

inline void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// `rgb` holds `height` rows of `width` pixels, red, green, blue, tightly packed, bottom row first.
// The file stores them bottom-up, blue first, each row padded to 4 bytes.
inline std::vector<uint8_t> encode24(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
    const uint32_t stride = (width * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * height;
    std::vector<uint8_t> out;
    out.reserve(54 + dataSize);
    out.push_back('B');
    out.push_back('M');
    putU32(out, 54 + dataSize);  // bfSize
    putU32(out, 0);              // bfReserved1, bfReserved2
    putU32(out, 54);             // bfOffBits
    putU32(out, 40);             // biSize
    putU32(out, width);
    putU32(out, height);
    putU16(out, 1);   // biPlanes
    putU16(out, 24);  // biBitCount
    putU32(out, 0);   // biCompression: none
    putU32(out, dataSize);
    putU32(out, 2835);  // 72 dpi
    putU32(out, 2835);
    putU32(out, 0);
    putU32(out, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgb.data() + size_t(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            out.push_back(row[x * 3 + 2]);
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3 + 0]);
        }
        for (uint32_t pad = width * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace bmp_writer
