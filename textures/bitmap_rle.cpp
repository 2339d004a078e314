// RLE8 and RLE4 data, decoded into the rows of the upload as it is read, a slice at a time.
#include "textures/bitmap_layout.h"

#include "textures/numbers.h"

#include <algorithm>
#include <cstring>

namespace {

// RLE data is read this much at a time, so that memory is bounded by the picture however long the
// file. It holds the longest command, 255 literal bytes and their padding, many times over.
const size_t RLE_SLICE_BYTES = 64 * 1024;

// RLE data as it is taken, a slice at a time.
struct RleStream {
    const BitmapSource& source;
    uint64_t readFrom;  // where in the file the next slice starts
    uint64_t end;       // where the data ends in the file
    size_t used;        // bytes of `slice` already taken
    size_t held;        // bytes in `slice`
    uint8_t slice[RLE_SLICE_BYTES];
};

// The next `count` bytes (at most 256, and no more than the data has left), or null when they
// cannot be read.
const uint8_t* take(RleStream& stream, size_t count) {
    if (stream.held - stream.used < count) {
        std::memmove(stream.slice, stream.slice + stream.used, stream.held - stream.used);
        stream.held -= stream.used;
        stream.used = 0;
        const size_t more =
            static_cast<size_t>(std::min<uint64_t>(RLE_SLICE_BYTES - stream.held, stream.end - stream.readFrom));
        if (!stream.source.read(stream.source.file, stream.readFrom, stream.slice + stream.held, more)) {
            return nullptr;
        }
        stream.readFrom += more;
        stream.held += more;
    }
    const uint8_t* bytes = stream.slice + stream.used;
    stream.used += count;
    return bytes;
}

}  // namespace

// RLE8 and RLE4: pairs of a count and a value. A count above 0 is a run of that many pixels (RLE4:
// alternating the value's two nibbles); a count of 0 escapes: 0 ends the row, 1 ends the bitmap, 2
// is a delta (two bytes follow: pixels right, rows up), and 3 or more is that many literal pixels,
// padded to an even number of bytes. Whatever the stream skips stays black. Runs, literals and
// deltas may reach into the padding that the row would have uncompressed (to 4 pixels for RLE8, 8
// for RLE4), since common writers encode whole padded rows; pixels there are dropped.
bool decodeRle(const BitmapSource& source, const BitmapLayout& layout, uint8_t* rgb, std::string& why) {
    std::memset(rgb, 0, layout.imageSize);
    const bool nibbles = layout.encoding == BitmapEncoding::Rle4;
    const uint32_t width = layout.width;
    const uint64_t paddedWidth = nibbles ? (uint64_t(width) + 7) & ~uint64_t(7) : (uint64_t(width) + 3) & ~uint64_t(3);
    const uint64_t size = layout.dataSize;
    RleStream stream = {source, layout.dataOffset, layout.dataOffset + size, 0, 0, {}};
    uint64_t taken = 0;  // bytes of the data taken so far
    uint32_t x = 0;
    uint32_t y = 0;
    const auto ended = [&]() {
        return refused(why, "the RLE data ends after " + groupedNumber(size) + " bytes, before the end of the image");
    };
    // Refuses a command from (x, y) that would go past the row's padding.
    const auto pastTheRow = [&](const std::string& command) {
        return refused(why, command + " from pixel " + groupedNumber(x) + " of row " + groupedNumber(y) +
                                " goes past the end of the row (" + groupedNumber(width) + " pixels, " +
                                groupedNumber(paddedWidth) + " with its padding)");
    };
    // The next `count` bytes, which the caller has made sure the data holds; null, saying why, when
    // they cannot be read.
    const auto next = [&](size_t count) {
        taken += count;
        const uint8_t* bytes = take(stream, count);
        if (!bytes) why = CANNOT_READ_PIXELS;
        return bytes;
    };
    // Writes `count` pixels from (x, y) on, the i-th being colour index `index(i)`; those in the
    // padding are dropped unseen.
    const auto draw = [&](uint32_t count, const char* what, auto index) {
        if (y >= layout.height) return refused(why, "the RLE data goes on past the last row");
        if (count > paddedWidth - x) {
            return pastTheRow(std::string(what) + " of " + std::to_string(count) + " pixels");
        }
        const uint32_t shown = x < width ? std::min(count, width - x) : 0;
        uint8_t* out = rgb + y * layout.rowStride + uint64_t(std::min(x, width)) * 3;  // not past the buffer
        for (uint32_t i = 0; i < shown; ++i, out += 3) {
            const uint32_t colour = index(i);
            if (colour >= layout.colourCount) return indexOutsideTable(layout, colour, why);
            std::memcpy(out, layout.colours[colour], 3);
        }
        x += count;
        return true;
    };
    for (;;) {
        if (size - taken < 2) {
            // A stream that stops right after the last pixel has said all it needs to.
            const bool complete = y == layout.height || (y + 1 == layout.height && x >= width);
            return complete || ended();
        }
        const uint8_t* pair = next(2);
        if (!pair) return false;
        const uint8_t count = pair[0];
        const uint8_t value = pair[1];
        if (count > 0) {
            const auto run = [&](uint32_t i) { return nibbles ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value; };
            if (!draw(count, "an RLE run", run)) return false;
        } else if (value == 0) {
            if (y >= layout.height) return refused(why, "the RLE data goes on past the last row");
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (size - taken < 2) return ended();
            const uint8_t* offset = next(2);
            if (!offset) return false;
            const uint64_t toX = uint64_t(x) + offset[0];
            const uint64_t toY = uint64_t(y) + offset[1];
            const auto delta = [&]() {
                return "an RLE delta of (" + std::to_string(offset[0]) + ", " + std::to_string(offset[1]) + ")";
            };
            // As far into the padding as a run may go, so that a delta goes from wherever an end of
            // row goes from.
            if (toX > paddedWidth) return pastTheRow(delta());
            if (toY > layout.height || (toY == layout.height && toX != 0)) {
                return refused(why, delta() + " from pixel " + groupedNumber(x) + " of row " + groupedNumber(y) +
                                        " goes outside the " + dimensions(layout) + " image");
            }
            x = static_cast<uint32_t>(toX);
            y = static_cast<uint32_t>(toY);
        } else {
            const size_t bytes = ((nibbles ? (value + 1) / 2 : value) + 1) & ~size_t(1);
            if (size - taken < bytes) return ended();
            const uint8_t* literal = next(bytes);
            if (!literal) return false;
            const auto pixel = [&](uint32_t i) {
                return nibbles ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0xF) : literal[i];
            };
            if (!draw(value, "a row of RLE literals", pixel)) return false;
        }
    }
}
