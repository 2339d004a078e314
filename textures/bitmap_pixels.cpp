// Uncompressed pixels into the rows of the upload: 24-bit, bit fields and colour indices.
#include "textures/bitmap_layout.h"

#include <cstring>

namespace {

// Channels of up to this many bits are scaled through a table rather than a division per pixel.
const unsigned SCALE_TABLE_BITS = 12;

// Output row 0 is the picture's bottom row, so a top-down file is read from its end: with height
// 3, y = 0 takes file row 2 and y = 2 takes row 0.
const uint8_t* sourceRow(const BitmapLayout& layout, const uint8_t* data, uint32_t y) {
    const uint32_t row = layout.topDown ? layout.height - 1 - y : y;
    return data + row * layout.sourceStride;
}

// Zeroes the 0 to 3 bytes after the last pixel, which the conversion loops never write; a width of
// 5 fills 15 bytes of a 16-byte row and leaves one.
void clearPadding(const BitmapLayout& layout, uint8_t* row) {
    std::memset(row + uint64_t(layout.width) * 3, 0, layout.rowStride - uint64_t(layout.width) * 3);
}

// Top-down rows (bottom-up ones are read in place).
void convertBgr24(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb) {
    for (uint32_t y = 0; y < layout.height; ++y) {
        // Copies the padding along with the pixels, so each source row must supply at least
        // rowStride bytes.
        std::memcpy(rgb + y * layout.rowStride, sourceRow(layout, data, y), layout.rowStride);
    }
    swapRedBlue(rgb, layout.width, layout.height, layout.rowStride);
}

struct Channel {
    uint32_t mask;
    int shift;
    uint32_t largest;  // the mask shifted down: its value at full intensity
};

// Adding half the divisor rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product
// needs 64 bits because a channel may be wider than 24 bits, and `largest` must not be 0.
uint8_t scaleChannel(uint32_t value, uint32_t largest) {
    return static_cast<uint8_t>((uint64_t(value) * 255 + largest / 2) / largest);
}

void convertBitFields(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb) {
    Channel channels[3];
    uint8_t scaled[3][1u << SCALE_TABLE_BITS];
    for (int c = 0; c < 3; ++c) {
        // Masks must be nonzero, since __builtin_ctz is undefined for 0. A green mask of 0x7E0
        // gives shift 5 and largest 63.
        const int shift = __builtin_ctz(layout.masks[c]);
        channels[c] = {layout.masks[c], shift, layout.masks[c] >> shift};
        // A channel too wide for the table leaves its entries unset, so the pixel loop must repeat
        // this same test before looking a value up.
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
            // Counted in 64 bits, as x times 8 can overflow 32. At 4 bits, x = 3 gives bit 12:
            // byte 1, shifted by 0, the low nibble.
            const uint64_t bit = uint64_t(x) * bits;
            // The leftmost pixel sits in the most significant bits of its byte.
            const uint32_t index = (source[bit / 8] >> (8 - bits - bit % 8)) & lowBits;
            // Stops at the first bad index, leaving `rgb` partly written; unused bits after the
            // row's last pixel are never checked.
            if (index >= layout.colourCount) return indexOutsideTable(layout, index, why);
            std::memcpy(out, layout.colours[index], 3);
        }
        clearPadding(layout, rgb + y * layout.rowStride);
    }
    return true;
}

}  // namespace

bool indexOutsideTable(const BitmapLayout& layout, uint32_t index, std::string& why) {
    const uint32_t count = layout.colourCount;
    return refused(why, "colour index " + std::to_string(index) + " lies outside the colour table of " +
                            std::to_string(count) + (count == 1 ? " entry" : " entries"));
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
    // RLE layouts land here too, since decodeRle handles them from the source itself.
    default:
        return refused(why, "an unknown pixel layout");
    }
}
