// BMP headers and pixel conversion. Every field is read through a bounds check, and every size is
// worked out in 64-bit arithmetic and held against the file before anything is allocated.
#include "textures/bitmap.h"

#include "textures/numbers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

const uint16_t BITMAP_MAGIC = 0x4D42;  // "BM"
const size_t BIT_FIELDS_OFFSET = 40;   // of the masks inside headers of 52 bytes and more

// The families of information header. They differ in the size of a colour table entry (OS/2 1.x:
// blue, green, red; the others add an unused byte) and in what compressions 3 and 4 mean.
enum class HeaderKind { Os2Core, Os2, Windows };

// The sizes of the Windows headers: BITMAPINFOHEADER, its forms with masks, V4 and V5.
const uint32_t WINDOWS_HEADER_SIZES[] = {40, 52, 56, 108, 124};
// Where each field of the 64-byte OS/2 2.x header ends; a shorter header ends at one of them, and
// the fields it lacks count as 0. Its first 40 bytes are laid out as the Windows header's, so 40,
// 52 and 56 are read as Windows headers.
const uint32_t OS2_HEADER_SIZES[] = {16, 20, 24, 28, 32, 36, 42, 44, 46, 48, 60, 64};

// Channels of up to this many bits are scaled through a table rather than a division per pixel.
const unsigned SCALE_TABLE_BITS = 12;

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int32_t readS32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

BitmapInfo readInfoFields(const uint8_t* p) {
    BitmapInfo info;
    info.biSize = readU32(p + 0);
    info.biWidth = readS32(p + 4);
    info.biHeight = readS32(p + 8);
    info.biPlanes = readU16(p + 12);
    info.biBitCount = readU16(p + 14);
    info.biCompression = readU32(p + 16);
    info.biSizeImage = readU32(p + 20);
    info.biXPelsPerMeter = readS32(p + 24);
    info.biYPelsPerMeter = readS32(p + 28);
    info.biClrUsed = readU32(p + 32);
    info.biClrImportant = readU32(p + 36);
    return info;
}

// The information header of `size` bytes at `p`, as the fields of the 40-byte one.
BitmapInfo readInfo(const uint8_t* p, uint32_t size, HeaderKind kind) {
    if (kind == HeaderKind::Os2Core) {
        BitmapInfo info = {};
        info.biSize = size;
        info.biWidth = readU16(p + 4);
        info.biHeight = readU16(p + 6);
        info.biPlanes = readU16(p + 8);
        info.biBitCount = readU16(p + 10);
        return info;
    }
    uint8_t fields[BITMAP_INFO_HEADER_SIZE] = {};
    std::memcpy(fields, p, std::min<size_t>(size, sizeof fields));
    return readInfoFields(fields);
}

uint64_t paddedRow(uint64_t bytes) { return (bytes + 3) & ~uint64_t(3); }

// a x b, false when it does not fit in 64 bits.
bool multiply(uint64_t a, uint64_t b, uint64_t& product) { return !__builtin_mul_overflow(a, b, &product); }

// a + b, held at the largest value instead of wrapping, for messages.
uint64_t addForMessage(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

std::string signedNumber(int64_t value) {
    return value < 0 ? "-" + groupedNumber(0 - static_cast<uint64_t>(value)) : groupedNumber(uint64_t(value));
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string fileEnds(uint64_t fileSize, uint64_t needed, const char* of = "") {
    return "the file ends after " + groupedNumber(fileSize) + " of " + (*of ? "the " : "") + groupedNumber(needed) +
           " bytes" + of;
}

std::string dimensions(const BitmapLayout& layout) {
    return groupedNumber(layout.width) + " x " + groupedNumber(layout.height);
}

bool refuse(std::string& why, const std::string& reason) {
    why = reason;
    return false;
}

template <size_t N>
bool among(uint32_t value, const uint32_t (&values)[N]) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

bool chooseHeaderKind(uint32_t size, HeaderKind& kind, std::string& why) {
    if (size == BITMAP_OS2_CORE_HEADER_SIZE) {
        kind = HeaderKind::Os2Core;
    } else if (among(size, WINDOWS_HEADER_SIZES)) {
        kind = HeaderKind::Windows;
    } else if (among(size, OS2_HEADER_SIZES)) {
        kind = HeaderKind::Os2;
    } else {
        return refuse(why, "an information header of " + groupedNumber(size) +
                               " bytes is not supported (Windows: 40, 52, 56, 108 or 124; OS/2: 12, or 16 to 64 "
                               "ending with a field)");
    }
    return true;
}

bool checkDimensions(const BitmapInfo& info, std::string& why) {
    if (info.biPlanes != 1) return refuse(why, "a plane count of " + groupedNumber(info.biPlanes) + " (BMP has 1)");
    if (info.biWidth <= 0) return refuse(why, "a width of " + signedNumber(info.biWidth) + " pixels");
    // -2^31 has no positive counterpart, so it cannot be a top-down height.
    if (info.biHeight == 0 || info.biHeight == INT32_MIN) {
        return refuse(why, "a height of " + signedNumber(info.biHeight) + " pixels");
    }
    return true;
}

const char* compressionName(uint32_t compression) {
    switch (compression) {
    case BITMAP_RLE8:
    case BITMAP_RLE4:
        return "RLE compression";
    case BITMAP_BITFIELDS:
    case BITMAP_ALPHABITFIELDS:
        return "bit-field masks (or OS/2 Huffman coding)";
    default:
        return "";
    }
}

// Compressions that no bit count makes readable. They come first: a JPEG or PNG inside a BMP file
// has a bit count of 0.
bool checkCompression(const BitmapInfo& info, HeaderKind kind, std::string& why) {
    const uint32_t compression = info.biCompression;
    if (kind == HeaderKind::Windows) {
        switch (compression) {
        case BITMAP_RGB:
        case BITMAP_RLE8:
        case BITMAP_RLE4:
        case BITMAP_BITFIELDS:
        case BITMAP_ALPHABITFIELDS:
            return true;
        case BITMAP_JPEG:
            return refuse(why, "JPEG compression (or OS/2 RLE24) is not supported");
        case BITMAP_PNG:
            return refuse(why, "PNG compression is not supported");
        }
    } else {
        switch (compression) {
        case BITMAP_RGB:
        case BITMAP_RLE8:
        case BITMAP_RLE4:
            return true;
        case BITMAP_OS2_HUFFMAN_1D:
            return refuse(why, "OS/2 Huffman 1D compression is not supported");
        case BITMAP_OS2_RLE24:
            return refuse(why, "OS/2 RLE24 compression is not supported");
        }
    }
    return refuse(why, "compression " + groupedNumber(compression) + " is not supported");
}

// Which conversion the bit count and compression call for.
bool chooseEncoding(const BitmapInfo& info, BitmapEncoding& encoding, std::string& why) {
    const uint16_t bits = info.biBitCount;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return refuse(why,
                      "a bit count of " + groupedNumber(bits) + " is not supported (1, 2, 4, 8, 16, 24 or 32 are)");
    }
    const std::string unsupported =
        std::to_string(bits) + "-bit images with " + compressionName(info.biCompression) + " are not supported";
    switch (info.biCompression) {
    case BITMAP_RGB:
        encoding = bits == 24   ? BitmapEncoding::Bgr24
                   : bits >= 16 ? BitmapEncoding::BitFields
                                : BitmapEncoding::Indexed;
        return true;
    case BITMAP_RLE8:
        encoding = BitmapEncoding::Rle8;
        return bits == 8 || refuse(why, unsupported);
    case BITMAP_RLE4:
        encoding = BitmapEncoding::Rle4;
        return bits == 4 || refuse(why, unsupported);
    case BITMAP_BITFIELDS:
    case BITMAP_ALPHABITFIELDS:
        encoding = BitmapEncoding::BitFields;
        return bits == 16 || bits == 32 || refuse(why, unsupported);
    default:
        return refuse(why, "compression " + groupedNumber(info.biCompression) + " is not supported");
    }
}

bool checkMasks(const uint32_t masks[3], uint16_t bits, std::string& why) {
    static const char* const NAMES[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = masks[i];
        const std::string name = std::string("the ") + NAMES[i] + " mask";
        if (mask == 0) return refuse(why, name + " is empty");
        if (bits < 32 && (mask >> bits) != 0) {
            return refuse(why,
                          name + " " + hex(mask) + " reaches past the " + std::to_string(bits) + " bits of a pixel");
        }
        const uint32_t run = mask >> __builtin_ctz(mask);
        if ((run & (run + 1)) != 0) return refuse(why, name + " " + hex(mask) + " is not one run of bits");
    }
    if ((masks[0] & masks[1]) | (masks[0] & masks[2]) | (masks[1] & masks[2])) {
        return refuse(why, "the red, green and blue masks overlap (" + hex(masks[0]) + ", " + hex(masks[1]) + ", " +
                               hex(masks[2]) + ")");
    }
    return true;
}

// Reads the masks, from inside a long header or after a 40-byte one, or sets those that the bit
// count implies; `end` moves past masks that follow the header.
bool readMasks(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout, uint64_t& end,
               std::string& why) {
    const BitmapInfo& info = layout.info;
    if (info.biCompression == BITMAP_RGB) {
        const bool five = info.biBitCount == 16;  // 5-5-5, the top bit unused
        layout.masks[0] = five ? 0x7C00 : 0xFF0000;
        layout.masks[1] = five ? 0x03E0 : 0x00FF00;
        layout.masks[2] = five ? 0x001F : 0x0000FF;
        return true;
    }
    uint64_t at = BITMAP_FILE_HEADER_SIZE + BIT_FIELDS_OFFSET;
    if (info.biSize == BITMAP_INFO_HEADER_SIZE) {
        at = end;
        end += info.biCompression == BITMAP_ALPHABITFIELDS ? 16 : 12;
        if (headSize < end) return refuse(why, fileEnds(fileSize, end, " of its headers and bit-field masks"));
    }
    for (int i = 0; i < 3; ++i) layout.masks[i] = readU32(head + at + 4 * i);
    return checkMasks(layout.masks, info.biBitCount, why);
}

// Reads the colour table after the headers; `end` moves past it.
bool readColours(const uint8_t* head, size_t headSize, uint64_t fileSize, HeaderKind kind, BitmapLayout& layout,
                 uint64_t& end, std::string& why) {
    const BitmapInfo& info = layout.info;
    const uint32_t most = 1u << info.biBitCount;
    if (info.biClrUsed > most) {
        return refuse(why, "a colour table of " + groupedNumber(info.biClrUsed) + " entries, more than " +
                               std::to_string(info.biBitCount) + "-bit pixels can index (" + groupedNumber(most) + ")");
    }
    // Blue, green, red, and but for OS/2 1.x an unused byte.
    const uint32_t entrySize = kind == HeaderKind::Os2Core ? 3 : 4;
    layout.colourCount = info.biClrUsed != 0 ? info.biClrUsed : most;
    // An OS/2 1.x header cannot say how long its table is: it is as long as the bit count allows,
    // or as fits before the pixel data.
    if (kind == HeaderKind::Os2Core && layout.dataOffset < end + uint64_t(most) * entrySize) {
        layout.colourCount = static_cast<uint32_t>(layout.dataOffset > end ? (layout.dataOffset - end) / entrySize : 0);
    }
    const uint64_t start = end;
    end += uint64_t(layout.colourCount) * entrySize;
    if (headSize < end) return refuse(why, fileEnds(fileSize, end, " of its headers and colour table"));
    for (uint32_t i = 0; i < layout.colourCount; ++i) {
        const uint8_t* entry = head + start + i * entrySize;
        layout.colours[i][0] = entry[2];
        layout.colours[i][1] = entry[1];
        layout.colours[i][2] = entry[0];
    }
    return true;
}

bool isRle(BitmapEncoding encoding) { return encoding == BitmapEncoding::Rle8 || encoding == BitmapEncoding::Rle4; }

// Where the pixel data lies, and the sizes of what it becomes.
bool sizePixelData(uint64_t fileSize, BitmapLayout& layout, std::string& why) {
    const uint64_t width = layout.width;
    const uint64_t height = layout.height;
    const std::string tooLarge = "a " + dimensions(layout) + " image is too large to address";
    layout.sourceStride = (width * layout.info.biBitCount + 31) / 32 * 4;
    layout.rowStride = paddedRow(width * 3);
    if (isRle(layout.encoding)) {
        // A few bytes of RLE could otherwise claim gigabytes.
        if (width * height > BITMAP_RLE_MAX_PIXELS) {
            return refuse(why, "an RLE image of " + dimensions(layout) + " pixels would expand to " +
                                   groupedNumber(width * height) + " pixels, more than the " +
                                   groupedNumber(BITMAP_RLE_MAX_PIXELS) + " that are read");
        }
        if (layout.dataOffset > fileSize) return refuse(why, fileEnds(fileSize, layout.dataOffset));
        // The size of the compressed data, when given, only ever shortens the rest of the file.
        const uint64_t rest = fileSize - layout.dataOffset;
        const uint64_t given = layout.info.biSizeImage;
        layout.dataSize = given != 0 && given < rest ? given : rest;
    } else {
        if (!multiply(layout.sourceStride, height, layout.dataSize)) return refuse(why, tooLarge);
        if (layout.dataOffset > fileSize || layout.dataSize > fileSize - layout.dataOffset) {
            return refuse(why, fileEnds(fileSize, addForMessage(layout.dataOffset, layout.dataSize)));
        }
    }
    // Only where memory is addressed in 32 bits can a file that passed the checks above come here.
    if (!multiply(layout.rowStride, height, layout.imageSize) || layout.imageSize > PTRDIFF_MAX ||
        layout.imageSize > SIZE_MAX) {
        return refuse(why, tooLarge);
    }
    return true;
}

// --- Conversion ---

const uint8_t* sourceRow(const BitmapLayout& layout, const uint8_t* data, uint32_t y) {
    const uint32_t row = layout.topDown ? layout.height - 1 - y : y;
    return data + row * layout.sourceStride;
}

void clearPadding(const BitmapLayout& layout, uint8_t* row) {
    std::memset(row + uint64_t(layout.width) * 3, 0, layout.rowStride - uint64_t(layout.width) * 3);
}

bool indexOutsideTable(const BitmapLayout& layout, uint32_t index, std::string& why) {
    const uint32_t count = layout.colourCount;
    return refuse(why, "colour index " + std::to_string(index) + " lies outside the colour table of " +
                           std::to_string(count) + (count == 1 ? " entry" : " entries"));
}

// Top-down rows (bottom-up ones are read in place).
void convertBgr24(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb) {
    for (uint32_t y = 0; y < layout.height; ++y) {
        std::memcpy(rgb + y * layout.rowStride, sourceRow(layout, data, y), layout.rowStride);
    }
    swapRedBlue(rgb, layout.width, layout.height, layout.rowStride);
}

struct Channel {
    uint32_t mask;
    int shift;
    uint32_t largest;  // the mask shifted down: its value at full intensity
};

uint8_t scaleChannel(uint32_t value, uint32_t largest) {
    return static_cast<uint8_t>((uint64_t(value) * 255 + largest / 2) / largest);
}

void convertBitFields(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb) {
    Channel channels[3];
    uint8_t scaled[3][1u << SCALE_TABLE_BITS];
    for (int c = 0; c < 3; ++c) {
        const int shift = __builtin_ctz(layout.masks[c]);
        channels[c] = {layout.masks[c], shift, layout.masks[c] >> shift};
        if (channels[c].largest >> SCALE_TABLE_BITS == 0) {
            for (uint32_t v = 0; v <= channels[c].largest; ++v) scaled[c][v] = scaleChannel(v, channels[c].largest);
        }
    }
    const bool wide = layout.info.biBitCount == 32;
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint8_t* source = sourceRow(layout, data, y);
        uint8_t* out = rgb + y * layout.rowStride;
        for (uint32_t x = 0; x < layout.width; ++x, out += 3) {
            const uint32_t word = wide ? readU32(source + x * 4) : readU16(source + x * 2);
            for (int c = 0; c < 3; ++c) {
                const Channel& channel = channels[c];
                const uint32_t value = (word & channel.mask) >> channel.shift;
                out[c] =
                    channel.largest >> SCALE_TABLE_BITS == 0 ? scaled[c][value] : scaleChannel(value, channel.largest);
            }
        }
        clearPadding(layout, rgb + y * layout.rowStride);
    }
}

bool convertIndexed(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb, std::string& why) {
    const unsigned bits = layout.info.biBitCount;
    const unsigned lowBits = (1u << bits) - 1;
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint8_t* source = sourceRow(layout, data, y);
        uint8_t* out = rgb + y * layout.rowStride;
        for (uint32_t x = 0; x < layout.width; ++x, out += 3) {
            const uint64_t bit = uint64_t(x) * bits;
            // The leftmost pixel sits in the most significant bits of its byte.
            const uint32_t index = (source[bit / 8] >> (8 - bits - bit % 8)) & lowBits;
            if (index >= layout.colourCount) return indexOutsideTable(layout, index, why);
            std::memcpy(out, layout.colours[index], 3);
        }
        clearPadding(layout, rgb + y * layout.rowStride);
    }
    return true;
}

// RLE8 and RLE4: pairs of a count and a value. A count above 0 is a run of that many pixels (RLE4:
// alternating the value's two nibbles); a count of 0 escapes: 0 ends the row, 1 ends the bitmap, 2
// is a delta (two bytes follow: pixels right, rows up), and 3 or more is that many literal pixels,
// padded to an even number of bytes. Whatever the stream skips stays black.
bool decodeRle(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb, std::string& why) {
    std::memset(rgb, 0, layout.imageSize);
    const bool nibbles = layout.encoding == BitmapEncoding::Rle4;
    const uint64_t size = layout.dataSize;
    uint64_t at = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    const auto ended = [&]() {
        return refuse(why, "the RLE data ends after " + groupedNumber(size) + " bytes, before the end of the image");
    };
    // Writes `count` pixels from (x, y) on, the i-th being colour index `index(i)`.
    const auto draw = [&](uint32_t count, const char* what, auto index) {
        if (y >= layout.height) return refuse(why, "the RLE data goes on past the last row");
        if (count > layout.width - x) {
            return refuse(why, std::string(what) + " of " + std::to_string(count) + " pixels from pixel " +
                                   groupedNumber(x) + " of row " + groupedNumber(y) +
                                   " goes past the end of the row (" + groupedNumber(layout.width) + " pixels)");
        }
        uint8_t* out = rgb + y * layout.rowStride + uint64_t(x) * 3;
        for (uint32_t i = 0; i < count; ++i, out += 3) {
            const uint32_t colour = index(i);
            if (colour >= layout.colourCount) return indexOutsideTable(layout, colour, why);
            std::memcpy(out, layout.colours[colour], 3);
        }
        x += count;
        return true;
    };
    for (;;) {
        if (size - at < 2) {
            // A stream that stops right after the last pixel has said all it needs to.
            const bool complete = y == layout.height || (y + 1 == layout.height && x == layout.width);
            return complete || ended();
        }
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            const auto run = [&](uint32_t i) { return nibbles ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value; };
            if (!draw(count, "an RLE run", run)) return false;
        } else if (value == 0) {
            if (y >= layout.height) return refuse(why, "the RLE data goes on past the last row");
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (size - at < 2) return ended();
            const uint64_t toX = uint64_t(x) + data[at];
            const uint64_t toY = uint64_t(y) + data[at + 1];
            at += 2;
            if (!((toY < layout.height && toX <= layout.width) || (toY == layout.height && toX == 0))) {
                return refuse(why, "an RLE delta of (" + std::to_string(toX - x) + ", " + std::to_string(toY - y) +
                                       ") from pixel " + groupedNumber(x) + " of row " + groupedNumber(y) +
                                       " goes outside the " + dimensions(layout) + " image");
            }
            x = static_cast<uint32_t>(toX);
            y = static_cast<uint32_t>(toY);
        } else {
            const uint64_t bytes = nibbles ? (value + 1) / 2 : value;
            if (size - at < ((bytes + 1) & ~uint64_t(1))) return ended();
            const uint8_t* literal = data + at;
            const auto pixel = [&](uint32_t i) {
                return nibbles ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0xF) : literal[i];
            };
            if (!draw(value, "a row of RLE literals", pixel)) return false;
            at += (bytes + 1) & ~uint64_t(1);
        }
    }
}

bool convertPixels(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb, std::string& why) {
    switch (layout.encoding) {
    case BitmapEncoding::Bgr24:
        convertBgr24(layout, data, rgb);
        return true;
    case BitmapEncoding::BitFields:
        convertBitFields(layout, data, rgb);
        return true;
    case BitmapEncoding::Indexed:
        return convertIndexed(layout, data, rgb, why);
    case BitmapEncoding::Rle8:
    case BitmapEncoding::Rle4:
        return decodeRle(layout, data, rgb, why);
    }
    return refuse(why, "an unknown pixel layout");
}

BitmapResult failed(BitmapResult result, std::string& why, const std::string& reason) {
    why = reason;
    return result;
}

std::unique_ptr<uint8_t[]> allocate(uint64_t size, std::string& why) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) why = "cannot allocate " + groupedNumber(size) + " bytes";
    return buffer;
}

const char* const CANNOT_READ_PIXELS = "the pixel data cannot be read";

// Rows that already have the converted layout go straight into `rows`, where their red and blue are
// exchanged.
BitmapResult readInPlace(const BitmapSource& source, const BitmapLayout& layout, uint8_t* rows, std::string& why) {
    if (!source.read(source.file, layout.dataOffset, rows, layout.imageSize)) {
        return failed(BitmapResult::Malformed, why, CANNOT_READ_PIXELS);
    }
    swapRedBlue(rows, layout.width, layout.height, layout.rowStride);
    return BitmapResult::Ok;
}

// Every other layout: the pixel data as the file holds it, then converted into `rgb`.
BitmapResult readAndConvert(const BitmapSource& source, const BitmapLayout& layout, uint8_t* rgb, std::string& why) {
    std::unique_ptr<uint8_t[]> data = allocate(layout.dataSize, why);
    if (!data) return BitmapResult::OutOfMemory;
    if (!source.read(source.file, layout.dataOffset, data.get(), layout.dataSize)) {
        return failed(BitmapResult::Malformed, why, CANNOT_READ_PIXELS);
    }
    return convertPixels(layout, data.get(), rgb, why) ? BitmapResult::Ok : BitmapResult::Malformed;
}

// A whole file in memory.
struct Memory {
    const uint8_t* bytes;
    size_t size;
};

bool readMemory(const void* file, uint64_t offset, uint8_t* out, uint64_t count) {
    const Memory& memory = *static_cast<const Memory*>(file);
    if (offset > memory.size || count > memory.size - offset) return false;
    if (count > 0) std::memcpy(out, memory.bytes + offset, count);
    return true;
}

}  // namespace

bool parseBitmapHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout, std::string& why,
                       uint32_t largestSide) {
    if (headSize < 2 || readU16(head) != BITMAP_MAGIC)
        return refuse(why, "not a BMP file: it does not begin with \"BM\"");
    const uint64_t shortestHeaders = BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_HEADER_SIZE;
    if (headSize < BITMAP_FILE_HEADER_SIZE + 4)
        return refuse(why, fileEnds(fileSize, shortestHeaders, " of its headers"));
    const uint32_t infoSize = readU32(head + BITMAP_FILE_HEADER_SIZE);
    HeaderKind kind;
    if (!chooseHeaderKind(infoSize, kind, why)) return false;
    uint64_t headersEnd = BITMAP_FILE_HEADER_SIZE + infoSize;
    if (headSize < headersEnd) return refuse(why, fileEnds(fileSize, headersEnd, " of its headers"));

    layout = BitmapLayout();
    layout.info = readInfo(head + BITMAP_FILE_HEADER_SIZE, infoSize, kind);
    layout.dataOffset = readU32(head + 10);
    const BitmapInfo& info = layout.info;
    if (!checkDimensions(info, why) || !checkCompression(info, kind, why) ||
        !chooseEncoding(info, layout.encoding, why)) {
        return false;
    }
    layout.width = static_cast<uint32_t>(info.biWidth);
    layout.topDown = info.biHeight < 0;
    layout.height = layout.topDown ? 0 - static_cast<uint32_t>(info.biHeight) : static_cast<uint32_t>(info.biHeight);
    if (layout.topDown && isRle(layout.encoding))
        return refuse(why, "RLE compression in a top-down bitmap is not supported");

    const bool indexed = layout.encoding != BitmapEncoding::Bgr24 && layout.encoding != BitmapEncoding::BitFields;
    if (layout.encoding == BitmapEncoding::BitFields && !readMasks(head, headSize, fileSize, layout, headersEnd, why)) {
        return false;
    }
    if (indexed && !readColours(head, headSize, fileSize, kind, layout, headersEnd, why)) return false;

    if (layout.dataOffset < headersEnd) {
        return refuse(why, "the pixel data would start at byte " + groupedNumber(layout.dataOffset) + ", inside the " +
                               (indexed ? "headers and colour table" : "headers") + " (which end at byte " +
                               groupedNumber(headersEnd) + ")");
    }
    // Before the pixel data is so much as looked for: a header may claim gigabytes.
    if (layout.width > largestSide || layout.height > largestSide) {
        return refuse(why, dimensions(layout) + " pixels is more than the " + groupedNumber(largestSide) + " x " +
                               groupedNumber(largestSide) + " that this graphics driver takes");
    }
    if (!sizePixelData(fileSize, layout, why)) return false;
    layout.inPlace = layout.encoding == BitmapEncoding::Bgr24 && !layout.topDown;
    return true;
}

BitmapResult readBitmap(const BitmapSource& source, uint32_t largestSide, RgbImage& image, std::string& why) {
    uint8_t head[BITMAP_HEAD_LIMIT];
    const size_t headSize = static_cast<size_t>(std::min<uint64_t>(source.fileSize, sizeof head));
    if (!source.read(source.file, 0, head, headSize))
        return failed(BitmapResult::Malformed, why, "cannot read its headers");
    BitmapLayout layout;
    if (!parseBitmapHeader(head, headSize, source.fileSize, layout, why, largestSide)) return BitmapResult::Malformed;

    std::unique_ptr<uint8_t[]> pixels = allocate(layout.imageSize, why);
    if (!pixels) return BitmapResult::OutOfMemory;
    const BitmapResult result = layout.inPlace ? readInPlace(source, layout, pixels.get(), why)
                                               : readAndConvert(source, layout, pixels.get(), why);
    if (result != BitmapResult::Ok) return result;
    image.width = layout.width;
    image.height = layout.height;
    image.rowStride = layout.rowStride;
    image.pixels = std::move(pixels);
    return BitmapResult::Ok;
}

BitmapResult decodeBitmap(const uint8_t* bytes, size_t size, RgbImage& image, std::string& why, uint32_t largestSide) {
    const Memory memory = {bytes, size};
    return readBitmap(BitmapSource{size, readMemory, &memory}, largestSide, image, why);
}
