/*
 * Builds a complete BMP file in memory from a picture and a layout description, and patches or
 * saves such files. The pixel data and colour table are made first, because the headers written
 * before them need their sizes and offsets. One table serves both the index encoders and the file,
 * so an index matches its position there. Small helpers append little-endian fields to a growing
 * byte vector, and the order of the calls is the order of the file.
 */
#include "testing/bitmap_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

const uint32_t COLOUR_SPACE_SRGB = 0x73524742;  // "sRGB"
const uint32_t INTENT_IMAGES = 4;               // LCS_GM_IMAGES

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// clang-format off
const uint32_t SAMPLE_COLOURS[] = {
    0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00, 0x00FFFF, 0x081000,
    0x1008FF, 0xFF0810, 0x10FF00, 0x0008FF, 0xFF1008, 0x000810, 0x08FFFF, 0xFF10FF,
};
// clang-format on

bool isWindowsHeader(uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// OS/2 1.x colour table entries have no unused byte.
uint32_t colourEntrySize(const BitmapVariant& variant) { return variant.headerSize == 12 ? 3 : 4; }

// Headers that end before the count of colours stand for a full table.
bool holdsColourCount(const BitmapVariant& variant) { return variant.headerSize >= 36; }

// A variant's own masks count only under these two compressions; otherwise they are ignored and
// the bit count decides.
bool hasMasks(const BitmapVariant& variant) {
    return variant.compression == BITMAP_BITFIELDS || variant.compression == BITMAP_ALPHABITFIELDS;
}

// The masks the file's pixels are packed with: the variant's own, or those its bit count implies.
void packingMasks(const BitmapVariant& variant, uint32_t masks[4]) {
    // For 24-bit and indexed layouts the result goes unused, since only the 16- and 32-bit
    // branches of uncompressedRows pack words.
    if (hasMasks(variant)) {
        std::copy(variant.masks, variant.masks + 4, masks);
    } else if (variant.bitCount == 16) {
        const uint32_t fiveFiveFive[4] = {0x7C00, 0x3E0, 0x1F, 0};
        std::copy(fiveFiveFive, fiveFiveFive + 4, masks);
    } else {
        const uint32_t eightEightEight[4] = {0xFF0000, 0xFF00, 0xFF, 0};
        std::copy(eightEightEight, eightEightEight + 4, masks);
    }
}

// One 8-bit channel scaled to a mask, rounded to the nearest step.
uint32_t packChannel(uint32_t value, uint32_t mask) {
    // Counting the trailing zeros of 0 is undefined, so an absent channel leaves here.
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    // The mask's bits must be contiguous, as the shifted mask serves as the largest value. For 8
    // with mask 0x7E0, the largest is 63 and (8 * 63 + 127) / 255 = 2, stored as 2 << 5 = 0x40.
    const uint64_t largest = mask >> shift;
    return static_cast<uint32_t>((value * largest + 127) / 255) << shift;
}

// Bits that no colour mask covers hold ones (alpha, or unused bits): the reader must drop them.
uint32_t packWord(uint32_t colour, const uint32_t masks[4], uint16_t bitCount) {
    // Shifting a 32-bit one by 32 is undefined, hence the separate case. With 5-5-5 masks the used
    // bits are 0xFFFF, so bit 15 is left over and set: pure red becomes 0x7C00 | 0x8000 = 0xFC00.
    const uint32_t used = bitCount == 32 ? 0xFFFFFFFF : (1u << bitCount) - 1;
    return packChannel(colour >> 16 & 0xFF, masks[0]) | packChannel(colour >> 8 & 0xFF, masks[1]) |
           packChannel(colour & 0xFF, masks[2]) | (used & ~(masks[0] | masks[1] | masks[2]));
}

// In the order the colours first appear from the bottom row up, as a bottom-up file stores them.
std::vector<uint32_t> colourTable(const Picture& picture, uint16_t bitCount) {
    std::vector<uint32_t> table;
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t colour = colourAt(picture, x, y);
            if (std::find(table.begin(), table.end(), colour) == table.end()) table.push_back(colour);
        }
    }
    // A table may be exactly full: 2 colours fit in 1 bit, and a third throws.
    if (table.size() > (size_t(1) << bitCount)) {
        throw std::invalid_argument("more colours than a " + std::to_string(bitCount) + "-bit table holds");
    }
    return table;
}

// The colour must be in the table, which holds for a table made by colourTable from the same
// picture. Where writeBitmap has padded the table with zeros, the search still stops at the first
// match, so black keeps its original index.
uint8_t indexOf(const std::vector<uint32_t>& table, uint32_t colour) {
    return static_cast<uint8_t>(std::find(table.begin(), table.end(), colour) - table.begin());
}

// Rows follow the variant's direction, and each is filled with zeros to a multiple of 4 bytes:
// five 24-bit pixels take 15 bytes and get one more.
std::vector<uint8_t> uncompressedRows(const Picture& picture, const BitmapVariant& variant,
                                      const std::vector<uint32_t>& table) {
    uint32_t masks[4];
    packingMasks(variant, masks);
    const unsigned bits = variant.bitCount;
    std::vector<uint8_t> data;
    for (int row = 0; row < picture.height; ++row) {
        const int y = variant.topDown ? row : picture.height - 1 - row;
        const size_t rowStart = data.size();
        uint32_t pending = 0;  // bits of indexed pixels not yet written, most significant first
        unsigned pendingBits = 0;
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t colour = colourAt(picture, x, y);
            if (bits == 24) {
                // Blue goes first, the byte order of 24-bit BMP pixels.
                data.insert(data.end(), {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)});
            } else if (bits == 32) {
                putU32(data, packWord(colour, masks, 32));
            } else if (bits == 16) {
                putU16(data, packWord(colour, masks, 16));
            } else {
                // The leftmost pixel ends up in the highest bits: 4-bit indices 3 and 10 give
                // 0x3A. The widths 1, 2, 4 and 8 divide 8, so the count of pending bits meets 8
                // exactly and no pixel straddles two bytes.
                pending = pending << bits | indexOf(table, colour);
                pendingBits += bits;
                if (pendingBits == 8) {
                    data.push_back(uint8_t(pending));
                    pending = pendingBits = 0;
                }
            }
        }
        // A row that ends inside a byte has its pixels moved to the high end. Five 1-bit pixels
        // are shifted left by 3, leaving the low three bits 0.
        if (pendingBits > 0) data.push_back(uint8_t(pending << (8 - pendingBits)));
        while ((data.size() - rowStart) % 4 != 0) data.push_back(0);
    }
    return data;
}

// Runs of two or more pixels as runs; three or more pixels that start no run as literals.
std::vector<uint8_t> rleRows(const Picture& picture, const BitmapVariant& variant, const std::vector<uint32_t>& table) {
    // RLE4 and RLE8 share the search for runs and literals, and counts are in pixels for both.
    // Only the packing differs: two indices to a byte, or one.
    const bool nibbles = variant.compression == BITMAP_RLE4;
    std::vector<uint8_t> data;
    for (int y = picture.height - 1; y >= 0; --y) {  // from the bottom row up
        std::vector<uint8_t> row;
        for (int x = 0; x < picture.width; ++x) row.push_back(indexOf(table, colourAt(picture, x, y)));
        size_t x = 0;
        while (x < row.size()) {
            // A count has one byte, so a run stops at 255 pixels and a longer one goes on as a new
            // run. Runs don't cross rows, as each row is encoded by itself.
            size_t run = 1;
            while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
            if (run >= 2) {
                // In RLE4 the byte holds two indices that the reader alternates between, so both
                // halves get the same one: index 5 gives 0x55.
                data.insert(data.end(), {uint8_t(run), uint8_t(nibbles ? row[x] << 4 | row[x] : row[x])});
                x += run;
                continue;
            }
            size_t literals = 1;
            // Literals stop before a pixel that equals its right neighbour, so that the pair can
            // start a run. Indices 0 0 1 2 3 in RLE8 become 2 0 for the run, then 0 3 1 2 3 and a
            // padding 0.
            while (x + literals < row.size() && literals < 255 &&
                   !(x + literals + 1 < row.size() && row[x + literals] == row[x + literals + 1])) {
                ++literals;
            }
            // After a 0 byte, the values 0, 1 and 2 mean end of row, end of bitmap and a move, so
            // a literal block can't hold fewer than three pixels. One or two are written as runs
            // of length 1.
            if (literals < 3) {
                for (size_t i = 0; i < literals; ++i) {
                    const uint8_t index = row[x + i];
                    data.insert(data.end(), {1, uint8_t(nibbles ? index << 4 : index)});
                }
            } else {
                data.insert(data.end(), {0, uint8_t(literals)});
                const size_t start = data.size();
                for (size_t i = 0; i < literals; ++i) {
                    const uint8_t index = row[x + i];
                    if (!nibbles) {
                        data.push_back(index);
                    } else if (i % 2 == 0) {
                        data.push_back(uint8_t(index << 4));
                    } else {
                        data.back() |= index;
                    }
                }
                // Literal blocks must end on a 16-bit boundary. Three literals take 3 bytes in
                // RLE8 and need padding; in RLE4 they take 2 and need none.
                if ((data.size() - start) % 2 != 0) data.push_back(0);
            }
            x += literals;
        }
        data.insert(data.end(), {0, 0});  // end of the row
    }
    data.insert(data.end(), {0, 1});  // end of the bitmap
    return data;
}

// `colourCount` is the number of colours really used, or 0 for layouts without a table. `dataSize`
// must be that of the finished pixel data.
void putInfoHeader(std::vector<uint8_t>& out, const Picture& picture, const BitmapVariant& variant, uint32_t dataSize,
                   uint32_t colourCount) {
    const size_t start = out.size();
    const uint32_t width = uint32_t(picture.width);
    const uint32_t height = uint32_t(picture.height);
    putU32(out, variant.headerSize);
    if (variant.headerSize == 12) {  // OS/2 1.x: 16-bit sides, and nothing after the bit count
        putU16(out, width);
        putU16(out, height);
        putU16(out, 1);
        putU16(out, variant.bitCount);
        return;
    }
    putU32(out, width);
    // The negative height that marks a top-down file is made by unsigned wrap-around: 3 becomes
    // 0xFFFFFFFD, which reads as -3.
    putU32(out, variant.topDown ? 0 - height : height);
    putU16(out, 1);
    putU16(out, variant.bitCount);
    putU32(out, variant.compression);
    putU32(out, dataSize);
    putU32(out, 2835);  // 72 dpi
    putU32(out, 2835);
    putU32(out, colourCount);
    putU32(out, 0);
    // 40 bytes have been written by now. A 16-byte header is cut back to end right after the bit
    // count, and a 64-byte one grows by 24 zeros.
    if (!isWindowsHeader(variant.headerSize)) {
        // OS/2 2.x: the same fields cut short, or followed by fields of its own that stay 0 here
        // (units, recording order, rendering, colour encoding).
        out.resize(start + variant.headerSize);
        return;
    }
    // Each longer Windows header extends the shorter ones, so the steps add up: 40 + 12 = 52, + 4
    // = 56, + 52 = 108, + 16 = 124.
    if (variant.headerSize >= 52) {
        for (int i = 0; i < 3; ++i) putU32(out, hasMasks(variant) ? variant.masks[i] : 0);
    }
    if (variant.headerSize >= 56) putU32(out, hasMasks(variant) ? variant.masks[3] : 0);
    if (variant.headerSize >= 108) {
        putU32(out, COLOUR_SPACE_SRGB);
        out.resize(out.size() + 36 + 12);  // end points and gammas, unused with sRGB
    }
    if (variant.headerSize >= 124) {
        putU32(out, INTENT_IMAGES);
        putU32(out, 0);  // no profile
        putU32(out, 0);
        putU32(out, 0);
    }
    if (out.size() - start != variant.headerSize) throw std::invalid_argument("no such header size");
}

}  // namespace

// The reference is to an entry of the constant array, so it stays valid for the whole run.
const BitmapVariant& variantNamed(const std::string& name) {
    for (const BitmapVariant& variant : ACCEPTED_VARIANTS) {
        if (name == variant.name) return variant;
    }
    throw std::invalid_argument("no variant " + name);
}

Picture samplePicture(const BitmapVariant& variant, uint32_t width, uint32_t height) {
    // The bit count is capped at 8 before the shift, since deeper layouts have no table to limit
    // them. 1-bit gets 2 colours, 2-bit gets 4, and the rest get all 16.
    const size_t colourCount =
        std::min(size_t(1) << std::min<uint16_t>(variant.bitCount, 8), std::size(SAMPLE_COLOURS));
    return pictureFromBottom(width, height, [&](uint32_t x, uint32_t y) {
        // At width 5 the bottom row takes the entries 0 0 6 9 12 and the next one 1 1 7 10 13,
        // before the remainder by the count of colours.
        const uint32_t index = x < width / 2 ? y : x * 3 + y;
        return SAMPLE_COLOURS[index % colourCount];
    });
}

std::vector<uint8_t> writeBitmap(const Picture& picture, const BitmapVariant& variant) {
    const bool indexed = variant.bitCount <= 8;
    std::vector<uint32_t> table = indexed ? colourTable(picture, variant.bitCount) : std::vector<uint32_t>();
    // Taken before the table is padded, so it counts only the picture's colours.
    const uint32_t colourCount = uint32_t(table.size());
    // Readers of such a header expect all entries, so zeros fill the table up: an 8-bit one always
    // has 256. Without them the data offset would not match the table's implied length.
    if (indexed && !holdsColourCount(variant)) table.resize(size_t(1) << variant.bitCount);
    const bool rle = variant.compression == BITMAP_RLE8 || variant.compression == BITMAP_RLE4;
    const std::vector<uint8_t> data =
        rle ? rleRows(picture, variant, table) : uncompressedRows(picture, variant, table);
    // Longer Windows headers carry the masks inside, so only a 40-byte header has them behind it:
    // three, or four with alpha.
    const uint32_t maskBytes =
        variant.headerSize == 40 && hasMasks(variant) ? (variant.compression == BITMAP_ALPHABITFIELDS ? 16 : 12) : 0;
    // For 16-bit 5-6-5 with a 40-byte header this is 14 + 40 + 12 = 66; for OS/2 1.x in 4 bits it
    // is 14 + 12 + 16 * 3 = 74.
    const uint32_t dataOffset = uint32_t(14 + variant.headerSize + maskBytes + table.size() * colourEntrySize(variant));

    std::vector<uint8_t> out = {'B', 'M'};
    putU32(out, uint32_t(dataOffset + data.size()));
    putU32(out, 0);
    putU32(out, dataOffset);
    putInfoHeader(out, picture, variant, uint32_t(data.size()), colourCount);
    for (uint32_t i = 0; i < maskBytes / 4; ++i) putU32(out, variant.masks[i]);
    for (uint32_t colour : table) {  // blue, green, red, and but for OS/2 1.x a 0
        putU32(out, colour & 0xFFFFFF);
        // Four bytes were just added, and for 3-byte entries this drops the last, which is the
        // unused 0.
        out.resize(out.size() - 4 + colourEntrySize(variant));
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The file is closed even after a short write. The result of closing counts too, since
    // buffered bytes may fail to reach the disk only then.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The file must have a header long enough to hold the image size at offset 34, which the 12- and
// 16-byte ones are not.
void replacePixelData(std::vector<uint8_t>& file, const std::vector<uint8_t>& data) {
    // Cuts the file at its own data offset, keeping the headers, masks and colour table.
    file.resize(getU32(file, OFFSET_DATA_OFFSET));
    file.insert(file.end(), data.begin(), data.end());
    setU32(file, 2, uint32_t(file.size()));
    setU32(file, OFFSET_SIZE_IMAGE, uint32_t(data.size()));
}
