// BMP headers: every field is read through a bounds check, and every size is worked out in 64-bit
// arithmetic and held against the file and against memory before anything is allocated.
#include "textures/bitmap_layout.h"

#include "textures/numbers.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

std::string fileEnds(uint64_t fileSize, uint64_t needed, const char* of = "") {
    return "the file ends after " + groupedNumber(fileSize) + " of " + (*of ? "the " : "") + groupedNumber(needed) +
           " bytes" + of;
}

std::string tooLarge(const BitmapLayout& layout) {
    return "a " + dimensions(layout) + " image is too large to address";
}

bool pixelsInside(const BitmapLayout& layout, const char* what, uint64_t end, std::string& why) {
    return refused(why, "the pixel data would start at byte " + groupedNumber(layout.dataOffset) + ", inside the " +
                            what + " (which end at byte " + groupedNumber(end) + ")");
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
        return refused(why, "an information header of " + groupedNumber(size) +
                                " bytes is not supported (Windows: 40, 52, 56, 108 or 124; OS/2: 12, or 16 to 64 "
                                "ending with a field)");
    }
    return true;
}

bool checkDimensions(const BitmapInfo& info, std::string& why) {
    if (info.biPlanes != 1) return refused(why, "a plane count of " + groupedNumber(info.biPlanes) + " (BMP has 1)");
    if (info.biWidth <= 0) return refused(why, "a width of " + signedNumber(info.biWidth) + " pixels");
    // -2^31 has no positive counterpart, so it cannot be a top-down height.
    if (info.biHeight == 0 || info.biHeight == INT32_MIN) {
        return refused(why, "a height of " + signedNumber(info.biHeight) + " pixels");
    }
    return true;
}

// Refuses a bit count that `compression` does not go with. A 40-byte header may be OS/2's, whose
// compression 3 is Huffman coding.
bool unsupportedWith(const BitmapInfo& info, std::string& why) {
    const uint32_t compression = info.biCompression;
    const char* name = compression == BITMAP_BITFIELDS        ? "bit-field masks (or OS/2 Huffman coding)"
                       : compression == BITMAP_ALPHABITFIELDS ? "bit-field masks"
                                                              : "RLE compression";
    return refused(why, std::to_string(info.biBitCount) + "-bit images with " + name + " are not supported");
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
            return refused(why, "JPEG compression (or OS/2 RLE24) is not supported");
        case BITMAP_PNG:
            return refused(why, "PNG compression is not supported");
        }
    } else {
        switch (compression) {
        case BITMAP_RGB:
        case BITMAP_RLE8:
        case BITMAP_RLE4:
            return true;
        case BITMAP_OS2_HUFFMAN_1D:
            return refused(why, "OS/2 Huffman 1D compression is not supported");
        case BITMAP_OS2_RLE24:
            return refused(why, "OS/2 RLE24 compression is not supported");
        }
    }
    return refused(why, "compression " + groupedNumber(compression) + " is not supported");
}

// Which conversion the bit count and compression call for.
bool chooseEncoding(const BitmapInfo& info, BitmapEncoding& encoding, std::string& why) {
    const uint16_t bits = info.biBitCount;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return refused(why,
                       "a bit count of " + groupedNumber(bits) + " is not supported (1, 2, 4, 8, 16, 24 or 32 are)");
    }
    switch (info.biCompression) {
    case BITMAP_RGB:
        encoding = bits == 24   ? BitmapEncoding::Bgr24
                   : bits >= 16 ? BitmapEncoding::BitFields
                                : BitmapEncoding::Indexed;
        return true;
    case BITMAP_RLE8:
        encoding = BitmapEncoding::Rle8;
        return bits == 8 || unsupportedWith(info, why);
    case BITMAP_RLE4:
        encoding = BitmapEncoding::Rle4;
        return bits == 4 || unsupportedWith(info, why);
    case BITMAP_BITFIELDS:
    case BITMAP_ALPHABITFIELDS:
        encoding = BitmapEncoding::BitFields;
        return bits == 16 || bits == 32 || unsupportedWith(info, why);
    default:
        return refused(why, "compression " + groupedNumber(info.biCompression) + " is not supported");
    }
}

bool checkMasks(const uint32_t masks[3], uint16_t bits, std::string& why) {
    static const char* const NAMES[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = masks[i];
        const auto name = [&]() { return std::string("the ") + NAMES[i] + " mask"; };
        if (mask == 0) return refused(why, name() + " is empty");
        if (bits < 32 && (mask >> bits) != 0) {
            return refused(
                why, name() + " " + hexNumber(mask) + " reaches past the " + std::to_string(bits) + " bits of a pixel");
        }
        const uint32_t run = mask >> __builtin_ctz(mask);
        if ((run & (run + 1)) != 0) return refused(why, name() + " " + hexNumber(mask) + " is not one run of bits");
    }
    if ((masks[0] & masks[1]) | (masks[0] & masks[2]) | (masks[1] & masks[2])) {
        return refused(why, "the red, green and blue masks overlap (" + hexNumber(masks[0]) + ", " +
                                hexNumber(masks[1]) + ", " + hexNumber(masks[2]) + ")");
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
        // Else the masks read would be pixels.
        if (layout.dataOffset < end) return pixelsInside(layout, "headers and bit-field masks", end, why);
        if (headSize < end) return refused(why, fileEnds(fileSize, end, " of its headers and bit-field masks"));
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
        return refused(why, "a colour table of " + groupedNumber(info.biClrUsed) + " entries, more than " +
                                std::to_string(info.biBitCount) + "-bit pixels can index (" + groupedNumber(most) +
                                ")");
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
    if (headSize < end) return refused(why, fileEnds(fileSize, end, " of its headers and colour table"));
    for (uint32_t i = 0; i < layout.colourCount; ++i) {
        const uint8_t* entry = head + start + i * entrySize;
        layout.colours[i][0] = entry[2];
        layout.colours[i][1] = entry[1];
        layout.colours[i][2] = entry[0];
    }
    return true;
}

// Whether one block of `size` bytes can be allocated: no object may be larger than half the
// address space, which on a 32-bit system a file's sizes easily pass.
bool allocatable(uint64_t size) { return size <= static_cast<uint64_t>(PTRDIFF_MAX); }

// Where the pixel data lies, and the sizes of what it becomes.
bool sizePixelData(uint64_t fileSize, BitmapLayout& layout, std::string& why) {
    const uint64_t width = layout.width;
    const uint64_t height = layout.height;
    layout.sourceStride = (width * layout.info.biBitCount + 31) / 32 * 4;
    layout.rowStride = paddedRow(width * 3);
    layout.inPlace = layout.encoding == BitmapEncoding::Bgr24 && !layout.topDown;
    if (isRle(layout.encoding)) {
        // A few bytes of RLE could otherwise claim gigabytes.
        if (width * height > BITMAP_RLE_MAX_PIXELS) {
            return refused(why, "an RLE image of " + dimensions(layout) + " pixels would expand to " +
                                    groupedNumber(width * height) + " pixels, more than the " +
                                    groupedNumber(BITMAP_RLE_MAX_PIXELS) + " that are read");
        }
        if (layout.dataOffset > fileSize) return refused(why, fileEnds(fileSize, layout.dataOffset));
        // The size of the compressed data, when given, only ever shortens the rest of the file.
        const uint64_t rest = fileSize - layout.dataOffset;
        const uint64_t given = layout.info.biSizeImage;
        layout.dataSize = given != 0 && given < rest ? given : rest;
    } else {
        if (!multiply(layout.sourceStride, height, layout.dataSize)) return refused(why, tooLarge(layout));
        if (layout.dataOffset > fileSize || layout.dataSize > fileSize - layout.dataOffset) {
            return refused(why, fileEnds(fileSize, addForMessage(layout.dataOffset, layout.dataSize)));
        }
    }
    // Every block that reading allocates: the image, and the data of the layouts that are read whole
    // (RLE data is read a slice at a time). Only where memory is addressed in 32 bits can a file that
    // passed the checks above fail here.
    const bool dataReadWhole = !layout.inPlace && !isRle(layout.encoding);
    if (!multiply(layout.rowStride, height, layout.imageSize) || !allocatable(layout.imageSize) ||
        (dataReadWhole && !allocatable(layout.dataSize))) {
        return refused(why, tooLarge(layout));
    }
    return true;
}

}  // namespace

bool isRle(BitmapEncoding encoding) { return encoding == BitmapEncoding::Rle8 || encoding == BitmapEncoding::Rle4; }

std::string dimensions(const BitmapLayout& layout) {
    return groupedNumber(layout.width) + " x " + groupedNumber(layout.height);
}

bool parseBitmapHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout, std::string& why,
                       uint32_t largestSide) {
    if (headSize < 2 || readU16(head) != BITMAP_MAGIC)
        return refused(why, "not a BMP file: it does not begin with \"BM\"");
    const uint64_t shortestHeaders = BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_HEADER_SIZE;
    if (headSize < BITMAP_FILE_HEADER_SIZE + 4)
        return refused(why, fileEnds(fileSize, shortestHeaders, " of its headers"));
    const uint32_t infoSize = readU32(head + BITMAP_FILE_HEADER_SIZE);
    HeaderKind kind;
    if (!chooseHeaderKind(infoSize, kind, why)) return false;
    uint64_t headersEnd = BITMAP_FILE_HEADER_SIZE + infoSize;
    if (headSize < headersEnd) return refused(why, fileEnds(fileSize, headersEnd, " of its headers"));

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
        return refused(why, "RLE compression in a top-down bitmap is not supported");

    const bool indexed = layout.encoding != BitmapEncoding::Bgr24 && layout.encoding != BitmapEncoding::BitFields;
    if (layout.encoding == BitmapEncoding::BitFields && !readMasks(head, headSize, fileSize, layout, headersEnd, why)) {
        return false;
    }
    if (indexed && !readColours(head, headSize, fileSize, kind, layout, headersEnd, why)) return false;

    if (layout.dataOffset < headersEnd) {
        return pixelsInside(layout, indexed ? "headers and colour table" : "headers", headersEnd, why);
    }
    // Before the pixel data is so much as looked for: a header may claim gigabytes.
    if (layout.width > largestSide || layout.height > largestSide) {
        return refused(why, dimensions(layout) + " pixels is more than the " + groupedNumber(largestSide) + " x " +
                                groupedNumber(largestSide) + " that this graphics driver takes");
    }
    return sizePixelData(fileSize, layout, why);
}
