// The bitmap reader on every layout it takes and on files with one thing wrong, each read both
// from memory and through the file reader: the rows it gives, the reasons it gives for refusing,
// and files cut at every length.
#include "textures/bitmap_layout.h"
#include "textures/bitmap_file.h"

#include "testing/bitmap_writer.h"
#include "testing/fixtures.h"
#include "testing/recorded_errors.h"
#include "textures/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>

namespace {

// The rows the upload takes: bottom-up red, green, blue, each padded with zeros to 4 bytes.
std::vector<uint8_t> rgbRows(const Picture& picture) {
    // The reference that the reader's output is compared with, byte for byte. It is computed from
    // the picture alone, so a mistake in the reader cannot hide in it.
    std::vector<uint8_t> rows;
    // Row 0 of a Picture is its top row, so counting y down puts the bottom row first.
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t c = colourAt(picture, x, y);
            // The colour is 0xRRGGBB: 0x102030 gives the bytes 0x10, 0x20, 0x30.
            rows.insert(rows.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
        // The rows before this one already end on a multiple of 4, so rounding the whole length up
        // pads this row alone. With a width of 5 the first row grows from 15 bytes to 16 and the
        // second from 31 to 32; resize fills the new bytes with zeros.
        rows.resize((rows.size() + 3) / 4 * 4);
    }
    return rows;
}

// The smallest picture, for tests that look at the conversion of a single pixel. Its row is 3
// bytes of colour and 1 of padding.
Picture onePixel(uint32_t colour) {
    return pictureFromBottom(1, 1, [=](uint32_t, uint32_t) { return colour; });
}

// A picture drawn as text, top row first: R, G, B and W are red, green, blue and white; '.' is
// black.
Picture drawn(const std::vector<const char*>& topFirst) {
    const uint8_t black[3] = {0, 0, 0};
    // The first string gives the width, so there must be at least one string and the others must
    // be as long as it; the loop below reads that many characters from each.
    Picture picture = makePicture(int(std::char_traits<char>::length(topFirst[0])), int(topFirst.size()), 3, black);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const char c = topFirst[y][x];
            setColour(picture, x, y,
                      c == 'R'   ? 0xFF0000
                      : c == 'G' ? 0x00FF00
                      : c == 'B' ? 0x0000FF
                      : c == 'W' ? 0xFFFFFF
                                 : 0);
        }
    }
    return picture;
}

// A colour of its own at nearly every pixel, red unlike blue in most: a pixel out of place, or
// with its red and blue left as they were, shows. For layouts of 24 and 32 bits.
Picture patternPicture(const BitmapVariant&, uint32_t width, uint32_t height) {
    // The pixel at x 1, y 2 (y counts from the bottom) is 0x090603: red 1 * 7 + 2, green 2 * 3,
    // blue 1 ^ 2. In larger pictures the products outgrow 8 bits and run into the channel above,
    // and the mask drops what passes 24 bits. The variant is not used; it is a parameter so that
    // the function fits the same pointer type as samplePicture.
    return pictureFromBottom(
        width, height, [](uint32_t x, uint32_t y) { return ((x * 7 + y) << 16 | (y * 3) << 8 | (x ^ y)) & 0xFFFFFF; });
}

// What the reader made of a file: the rows, or why it refused.
struct Outcome {
    // While this is false the sizes and rows keep their empty defaults and `why` holds the reason.
    bool read = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // Bytes from one row to the next, padding included: 16 for a width of 5.
    uint64_t rowStride = 0;
    std::vector<uint8_t> rows;
    std::string why;
};

// Reads `file` both from memory and through the file reader, which must agree, and must close the
// file and show exactly one "Incorrect texture type" when refusing.
Outcome readBothWays(const std::vector<uint8_t>& file, const std::string& what) {
    // A block of exactly the file's size, so that AddressSanitizer sees a read past its end.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[file.size()]);
    std::copy(file.begin(), file.end(), bytes.get());
    RgbImage image;
    Outcome outcome;
    // The reading from memory comes first; its result is what the reading through the file is held
    // against below.
    const BitmapResult result = decodeBitmap(bytes.get(), file.size(), image, outcome.why);
    outcome.read = result == BitmapResult::Ok;
    if (outcome.read) {
        outcome.width = image.width;
        outcome.height = image.height;
        outcome.rowStride = image.rowStride;
        // Copies the padding too, so a padding byte that is not zero shows up against rgbRows.
        outcome.rows.assign(image.pixels.get(), image.pixels.get() + image.rowStride * image.height);
    } else {
        // A refusal has to be Malformed. Any other result that is not Ok also leaves `read` false,
        // and would otherwise pass for an ordinary refusal in the tests that expect one.
        EXPECT_EQ(result, BitmapResult::Malformed) << what;
    }

    // Errors from earlier calls would be counted as this load's, so the record is emptied just
    // before it.
    recordedErrors().clear();
    const int filesBefore = openFileCount();
    const std::string path = writeScratchFile("variant.bmp", file);
    // `fromFile` is still alive when the open files are counted on the next line, so the file has
    // to be closed by the time the load returns and not when the image goes away.
    RgbImage fromFile = loadBitmapFile(path);
    EXPECT_EQ(openFileCount(), filesBefore) << what << " left the file open";
    if (outcome.read) {
        EXPECT_TRUE(recordedErrors().empty()) << what;
        // The order matters: the pixels are compared last, once they are known to exist and the
        // width, height and stride agree. The comparison runs over the length of `outcome.rows`,
        // which a smaller image from the file would not have.
        EXPECT_TRUE(fromFile.pixels && fromFile.width == image.width && fromFile.height == image.height &&
                    fromFile.rowStride == image.rowStride &&
                    std::equal(outcome.rows.begin(), outcome.rows.end(), fromFile.pixels.get()))
            << what << ": the file reader gives other rows";
    } else {
        EXPECT_FALSE(fromFile.pixels) << what;
        EXPECT_EQ(recordedTexts(), std::vector<std::string>{"Incorrect texture type"}) << what;
        // The EXPECT above does not end the function, so the first error is looked at only if
        // there is one.
        if (!recordedErrors().empty()) {
            EXPECT_EQ(recordedErrors()[0].path, path) << what;
            // The detail shown to the user has to be word for word the reason that decodeBitmap
            // gave for the same bytes.
            EXPECT_EQ(recordedErrors()[0].detail, outcome.why) << what;
        }
    }
    return outcome;
}

// A file of `size` bytes that begins with `start` and goes on with zeros, read without ever being
// held: the reader's memory is not bounded by the file.
struct LongFile {
    // The bytes that are really held; from their end up to `size` the file reads as zeros.
    std::vector<uint8_t> start;
    uint64_t size;
    // Sums the counts of the reads that succeeded, so a test can tell how far into the file the
    // reader went.
    uint64_t bytesRead = 0;
    uint64_t failsAt = UINT64_MAX;  // a read that reaches this byte fails, as on a failing disk
};

// The read function handed to BitmapSource, which passes the file as a pointer to const. The cast
// takes the const away because `bytesRead` is updated here, so the LongFile behind the pointer
// must not itself be a const object.
bool readLongFile(const void* file, uint64_t offset, uint8_t* out, uint64_t count) {
    LongFile& longFile = *static_cast<LongFile*>(const_cast<void*>(file));
    // Checked in this order nothing wraps round: the subtraction is reached only when offset is at
    // most the size, and the sum only when offset + count is at most the size. A read that ends
    // exactly at `failsAt` still succeeds, as that byte is not part of it; with `failsAt` 0 a read
    // of even one byte fails.
    if (offset > longFile.size || count > longFile.size - offset || offset + count > longFile.failsAt) return false;
    longFile.bytesRead += count;
    for (uint64_t i = 0; i < count; ++i) {
        // The index is compared before it is used, so a read may begin inside `start` and end in
        // the zeros, or lie in them entirely.
        out[i] = offset + i < longFile.start.size() ? longFile.start[offset + i] : 0;
    }
    return true;
}

// The source holds a pointer to the caller's `file`, so `bytesRead` can be looked at there after
// the call. It adds up over calls with the same LongFile.
BitmapResult readLong(LongFile& file, RgbImage& image, std::string& why) {
    return readBitmap(BitmapSource{file.size, readLongFile, &file}, BITMAP_ANY_SIDE, image, why);
}

}  // namespace

// Writes each picture in a layout, reads it back and compares the result with rows computed from
// the picture. The header is then parsed once more by itself, to see whether the reader chose to
// read the rows in place.
TEST(BitmapReader, EveryLayoutGivesThePicturesRows) {
    struct Case {
        const char* variant;  // nullptr: every accepted layout
        uint32_t width;
        uint32_t height;
        // samplePicture or patternPicture. The variant is passed along so that the picture can
        // suit the layout that will store it.
        Picture (*draw)(const BitmapVariant&, uint32_t width, uint32_t height);
    };
    const Case cases[] = {
        // Every layout: 1 x 1 has nothing to reorder; 5 x 3 pads every row; 9 x 4 crosses a byte in
        // 1-, 2- and 4-bit rows.
        {nullptr, 1, 1, samplePicture},
        {nullptr, 5, 3, samplePicture},
        {nullptr, 9, 4, samplePicture},
        // Rows read in place and exchanged there. Padded rows: an exchange across the padding would
        // mix up the colours.
        {"24-bit", 1, 3, patternPicture},
        {"24-bit", 2, 3, patternPicture},
        {"24-bit", 3, 3, patternPicture},
        {"24-bit", 5, 3, patternPicture},
        // Rows without padding: the bytes of one exchange over the whole buffer.
        {"24-bit", 4, 5, patternPicture},
        {"24-bit", 8, 5, patternPicture},
        {"24-bit", 12, 5, patternPicture},
        {"24-bit", 64, 5, patternPicture},
        // Every pixel of a square.
        {"24-bit", 256, 256, patternPicture},
        // RLE data of more than one slice, with literals across the slices' ends.
        {"RLE8", 600, 500, samplePicture},
        {"RLE4", 600, 500, samplePicture},
    };
    for (const Case& c : cases) {
        for (const BitmapVariant& variant : ACCEPTED_VARIANTS) {
            // A case without a name goes through all the layouts; one with a name skips the
            // others. The pointer is tested first because a std::string cannot be made from a null
            // one, and the string makes the comparison one of text and not of addresses.
            if (c.variant && variant.name != std::string(c.variant)) continue;
            const Picture picture = c.draw(variant, c.width, c.height);
            const std::vector<uint8_t> file = writeBitmap(picture, variant);
            const std::string what =
                std::string(variant.name) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height);
            // The image size takes bytes 20 to 23 of the information header, so a header has to be
            // at least 24 bytes long to hold it; the 12-byte OS/2 header ends before it. This
            // checks the writer: the field must count the bytes from the start of the pixels to
            // the end of the file.
            if (variant.headerSize >= 24) {  // holds the image size: as writers write it
                ASSERT_EQ(getU32(file, OFFSET_SIZE_IMAGE), file.size() - getU32(file, OFFSET_DATA_OFFSET)) << what;
            }

            const Outcome outcome = readBothWays(file, what);
            // Ends the test here if the file was refused, since the comparisons below would then
            // only repeat that as wrong sizes and missing rows.
            ASSERT_TRUE(outcome.read) << what << ": " << outcome.why;
            EXPECT_EQ(outcome.width, c.width) << what;
            EXPECT_EQ(outcome.height, c.height) << what;
            // Three bytes a pixel rounded up to a multiple of 4: a width of 5 gives 16, a width of
            // 9 gives 28, and a width of 4 stays at 12.
            EXPECT_EQ(outcome.rowStride, (c.width * 3 + 3) / 4 * 4) << what;
            EXPECT_EQ(outcome.rows, rgbRows(picture)) << what;

            // Only bottom-up 24-bit rows already have the layout of the upload.
            BitmapLayout layout;
            std::string why;
            // The file's size is given twice: as the number of bytes held here and as the length
            // of the whole file. The two differ where only the beginning of a file has been read.
            ASSERT_TRUE(parseBitmapHeader(file.data(), file.size(), file.size(), layout, why)) << what << ": " << why;
            EXPECT_EQ(layout.inPlace, variant.bitCount == 24 && !variant.topDown) << what;
            if (layout.inPlace) {
                // Rows read in place go straight into the image's own block, so the data in the
                // file and the image must be equally long.
                EXPECT_EQ(layout.dataSize, layout.imageSize) << what;
            }
        }
    }
}

// Starts from a well-formed file, applies one change and expects either the unchanged picture or
// one exact reason. The reasons are compared as whole strings, so rewording a message in the
// reader means changing it here as well.
TEST(BitmapReader, OneFieldChangedOrTheFileCut) {
    using Change = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        // Names the layout of the file before the change; variantNamed looks it up.
        const char* variant;
        Change change;
        const char* reason;  // the whole detail line, or nullptr when the picture reads unchanged
        // Many reasons below count on 5 x 3: a 24-bit file then has 54 bytes of headers and 3 rows
        // of 16 bytes, 102 in all. A case that sets another size needs numbers of its own.
        uint32_t width = 5;
        uint32_t height = 3;
    };
    // These helpers return a function that edits the file later. It captures the offset and the
    // value by copy, because the helper's parameters are gone by the time the loop below calls it.
    const auto set32 = [](size_t offset, uint32_t value) { return [=](auto& f) { setU32(f, offset, value); }; };
    const auto set16 = [](size_t offset, uint32_t value) { return [=](auto& f) { setU16(f, offset, value); }; };
    // The headers stay as they are, so they go on claiming the bytes that were cut off.
    const auto cutTo = [](size_t size) { return [=](auto& f) { f.resize(size); }; };
    // An OS/2 1.x colour table of `entries`, ending where the pixels start.
    const auto os2TableOf = [](uint32_t entries) {
        // The pixels start after 14 bytes of file header, 12 of OS/2 1.x header and 3 for each
        // entry: at byte 74 for 16 entries and at 44 for 6. `entries` may not exceed what the
        // table already has, or the erased range would end before it begins.
        return [=](auto& f) {
            // Has to be read before the offset is overwritten below, since it marks the end of the
            // piece to cut out.
            const uint32_t start = getU32(f, OFFSET_DATA_OFFSET);
            f.erase(f.begin() + 26 + entries * 3, f.begin() + start);
            setU32(f, OFFSET_DATA_OFFSET, 26 + entries * 3);
        };
    };
    const size_t MASKS = OFFSET_HEADER_END;  // red, green, blue: after a 40-byte header, or inside a longer one
    // Sizes in the reasons are where the pixels start plus the padded rows. An offset of 4,000
    // needs 4,000 + 48 bytes, and 256 x 256 needs 54 + 768 * 256 = 196,662. The largest width and
    // height give rows of 6,442,450,944 bytes and a total of 13,835,058,048,839,712,822, which
    // fits in 64 bits without a sign but not with one. A table size of 0 stands for all 256
    // entries at 8 bits: 54 + 256 * 4 = 1,078.
    const Case cases[] = {
        // Fields that do not matter, or only shorten what is read.
        {"biSizeImage 0", "24-bit", set32(OFFSET_SIZE_IMAGE, 0), nullptr},
        {"biSizeImage 1", "24-bit", set32(OFFSET_SIZE_IMAGE, 1), nullptr},
        {"biSizeImage too large", "24-bit", set32(OFFSET_SIZE_IMAGE, 0xFFFFFFFF), nullptr},
        {"biSizeImage too large, top-down", "24-bit top-down", set32(OFFSET_SIZE_IMAGE, 0xFFFFFFFF), nullptr},
        {"RLE with biSizeImage 0", "RLE8", set32(OFFSET_SIZE_IMAGE, 0), nullptr},
        {"RLE with biSizeImage past the end", "RLE4", set32(OFFSET_SIZE_IMAGE, 100000), nullptr},
        {"RLE without its end-of-bitmap mark", "RLE8", [](auto& f) { f.resize(f.size() - 2); }, nullptr},
        {"biClrUsed 0 for a full table", "4-bit", set32(OFFSET_COLOURS_USED, 0), nullptr, 9, 4},
        {"masks in a long header but no bit fields", "24-bit, 124-byte header", set32(MASKS, 0x12345678), nullptr},
        {"a gap before the pixels", "8-bit",
         [](auto& f) {
             // The old start is kept because it serves twice: as the place of the gap and as the
             // base of the new offset.
             const uint32_t start = getU32(f, OFFSET_DATA_OFFSET);
             // The filler is not zero, so a reader that ignored the offset and began right after
             // the colour table would take 0xEE for pixels and be found out.
             f.insert(f.begin() + start, 6, 0xEE);
             setU32(f, OFFSET_DATA_OFFSET, start + 6);
         },
         nullptr},

        // No bitmap, or not even its headers.
        {"a PNG", "24-bit", [](auto& f) { f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}; },
         "not a BMP file: it does not begin with \"BM\""},
        {"an empty file", "24-bit", cutTo(0), "not a BMP file: it does not begin with \"BM\""},
        {"only the file header", "24-bit", cutTo(14), "the file ends after 14 of the 54 bytes of its headers"},

        // Headers that are not read.
        {"no planes", "24-bit", set16(OFFSET_PLANES, 0), "a plane count of 0 (BMP has 1)"},
        {"3-bit pixels", "4-bit", set16(OFFSET_BIT_COUNT, 3),
         "a bit count of 3 is not supported (1, 2, 4, 8, 16, 24 or 32 are)"},
        {"64-bit pixels", "32-bit", set16(OFFSET_BIT_COUNT, 64),
         "a bit count of 64 is not supported (1, 2, 4, 8, 16, 24 or 32 are)"},
        {"a header of 41 bytes", "24-bit", set32(OFFSET_HEADER_SIZE, 41),
         "an information header of 41 bytes is not supported (Windows: 40, 52, 56, 108 or 124; OS/2: 12, or 16 "
         "to 64 ending with a field)"},
        {"a header of 68 bytes", "24-bit, 108-byte header", set32(OFFSET_HEADER_SIZE, 68),
         "an information header of 68 bytes is not supported (Windows: 40, 52, 56, 108 or 124; OS/2: 12, or 16 "
         "to 64 ending with a field)"},
        {"a 124-byte header cut", "24-bit, 124-byte header", cutTo(100),
         "the file ends after 100 of the 138 bytes of its headers"},
        {"an OS/2 1.x header cut", "OS/2 1.x, 24-bit", cutTo(22),
         "the file ends after 22 of the 26 bytes of its headers"},
        {"an OS/2 2.x header cut", "OS/2 2.x, 24-bit", cutTo(70),
         "the file ends after 70 of the 78 bytes of its headers"},
        {"a width of 0", "24-bit", set32(OFFSET_WIDTH, 0), "a width of 0 pixels"},
        {"a negative width", "24-bit", set32(OFFSET_WIDTH, uint32_t(-4)), "a width of -4 pixels"},
        {"a height of 0", "24-bit", set32(OFFSET_HEIGHT, 0), "a height of 0 pixels"},
        {"an OS/2 1.x width of 0", "OS/2 1.x, 24-bit", set16(OFFSET_WIDTH, 0), "a width of 0 pixels"},
        {"a height of -2^31", "24-bit", set32(OFFSET_HEIGHT, 0x80000000), "a height of -2,147,483,648 pixels"},

        // Compressions.
        {"JPEG", "24-bit", set32(OFFSET_COMPRESSION, BITMAP_JPEG), "JPEG compression (or OS/2 RLE24) is not supported"},
        {"PNG", "32-bit", set32(OFFSET_COMPRESSION, BITMAP_PNG), "PNG compression is not supported"},
        {"JPEG without a bit count", "24-bit",
         [](auto& f) { setU32(f, OFFSET_COMPRESSION, BITMAP_JPEG), setU16(f, OFFSET_BIT_COUNT, 0); },
         "JPEG compression (or OS/2 RLE24) is not supported"},
        {"PNG without a bit count", "24-bit",
         [](auto& f) { setU32(f, OFFSET_COMPRESSION, BITMAP_PNG), setU16(f, OFFSET_BIT_COUNT, 0); },
         "PNG compression is not supported"},
        {"OS/2 Huffman 1D", "OS/2 2.x, 8-bit",
         [](auto& f) { setU32(f, OFFSET_COMPRESSION, BITMAP_OS2_HUFFMAN_1D), setU16(f, OFFSET_BIT_COUNT, 1); },
         "OS/2 Huffman 1D compression is not supported"},
        {"OS/2 RLE24", "OS/2 2.x, 24-bit", set32(OFFSET_COMPRESSION, BITMAP_OS2_RLE24),
         "OS/2 RLE24 compression is not supported"},
        {"bit fields in an OS/2 2.x header", "OS/2 2.x, 24-bit", set32(OFFSET_COMPRESSION, BITMAP_ALPHABITFIELDS),
         "compression 6 is not supported"},
        {"OS/2 Huffman", "1-bit", set32(OFFSET_COMPRESSION, BITMAP_BITFIELDS),
         "1-bit images with bit-field masks (or OS/2 Huffman coding) are not supported"},
        {"bit fields with alpha on 1 bit", "1-bit", set32(OFFSET_COMPRESSION, BITMAP_ALPHABITFIELDS),
         "1-bit images with bit-field masks are not supported"},
        {"CMYK", "24-bit", set32(OFFSET_COMPRESSION, 11), "compression 11 is not supported"},
        {"RLE8 on 32 bits", "32-bit", set32(OFFSET_COMPRESSION, BITMAP_RLE8),
         "32-bit images with RLE compression are not supported"},
        {"RLE4 on 8 bits", "8-bit", set32(OFFSET_COMPRESSION, BITMAP_RLE4),
         "8-bit images with RLE compression are not supported"},
        {"RLE top-down", "RLE8", set32(OFFSET_HEIGHT, uint32_t(-3)),
         "RLE compression in a top-down bitmap is not supported"},
        {"an RLE bomb", "RLE8", [](auto& f) { setU32(f, OFFSET_WIDTH, 20000), setU32(f, OFFSET_HEIGHT, 20000); },
         "an RLE image of 20,000 x 20,000 pixels would expand to 400,000,000 pixels, more than the 89,478,485 "
         "that are read"},
        {"RLE data past the end", "RLE8", set32(OFFSET_DATA_OFFSET, 5000), "the file ends after 134 of 5,000 bytes"},

        // Masks.
        {"an empty red mask", "16-bit 5-6-5", set32(MASKS, 0), "the red mask is empty"},
        {"an empty blue mask in a long header", "32-bit, 124-byte header", set32(MASKS + 8, 0),
         "the blue mask is empty"},
        {"overlapping masks", "16-bit 5-6-5", set32(MASKS + 4, 0xFC0),
         "the red, green and blue masks overlap (0xF800, 0xFC0, 0x1F)"},
        {"red and blue masks overlapping", "16-bit 5-6-5", set32(MASKS + 8, 0x1800),
         "the red, green and blue masks overlap (0xF800, 0x7E0, 0x1800)"},
        {"green and blue masks overlapping", "16-bit 5-6-5", set32(MASKS + 8, 0x60),
         "the red, green and blue masks overlap (0xF800, 0x7E0, 0x60)"},
        {"a mask in two pieces", "32-bit, masks after the header", set32(MASKS + 8, 0xF0F),
         "the blue mask 0xF0F is not one run of bits"},
        {"a mask past 16 bits", "16-bit 5-6-5", set32(MASKS, 0x1F0000),
         "the red mask 0x1F0000 reaches past the 16 bits of a pixel"},
        {"the pixels where the masks would be", "16-bit 5-6-5",
         [](auto& f) {
             // Takes out the three masks of 4 bytes each, so the pixels move from byte 66 to byte
             // 54.
             f.erase(f.begin() + MASKS, f.begin() + MASKS + 12);
             // The offset follows the pixels, which makes the file consistent except that its
             // compression still calls for masks in the place where the pixels now are.
             setU32(f, OFFSET_DATA_OFFSET, uint32_t(MASKS));
         },
         "the pixel data would start at byte 54, inside the headers and bit-field masks (which end at byte 66)"},
        {"masks cut", "32-bit, alpha mask after the header", cutTo(60),
         "the file ends after 60 of the 70 bytes of its headers and bit-field masks"},

        // Colour tables.
        {"a table longer than 4 bits index", "4-bit", set32(OFFSET_COLOURS_USED, 17),
         "a colour table of 17 entries, more than 4-bit pixels can index (16)"},
        {"a table past the end", "8-bit", set32(OFFSET_COLOURS_USED, 0),
         "the file ends after 126 of the 1,078 bytes of its headers and colour table"},
        {"a table running into the pixels", "8-bit", set32(OFFSET_COLOURS_USED, 14),
         "the pixel data would start at byte 102, inside the headers and colour table (which end at byte 110)"},
        {"an index past the table", "8-bit", set32(OFFSET_COLOURS_USED, 4),
         "colour index 4 lies outside the colour table of 4 entries"},
        {"an index past a table of one", "1-bit", set32(OFFSET_COLOURS_USED, 1),
         "colour index 1 lies outside the colour table of 1 entry"},
        // The picture's 16 colours, of the 256 that 8 bits can index.
        {"an OS/2 1.x table that stops where the pixels start", "OS/2 1.x, 8-bit", os2TableOf(16), nullptr},
        {"an index past an OS/2 1.x table cut short", "OS/2 1.x, 8-bit", os2TableOf(6),
         "colour index 6 lies outside the colour table of 6 entries"},
        {"an RLE index past the table", "RLE8", set32(OFFSET_COLOURS_USED, 6),
         "colour index 6 lies outside the colour table of 6 entries"},

        // Pixel data.
        {"pixels inside the headers", "24-bit", set32(OFFSET_DATA_OFFSET, 53),
         "the pixel data would start at byte 53, inside the headers (which end at byte 54)"},
        {"pixels starting past the end", "24-bit", set32(OFFSET_DATA_OFFSET, 4000),
         "the file ends after 102 of 4,048 bytes"},
        {"the last byte missing", "24-bit", [](auto& f) { f.pop_back(); }, "the file ends after 101 of 102 bytes"},
        {"half the pixels", "24-bit", cutTo(54 + 24), "the file ends after 78 of 102 bytes"},
        {"the last row cut", "24-bit top-down", cutTo(54 + 16 * 2 + 3), "the file ends after 89 of 102 bytes"},
        {"a large picture cut", "24-bit", cutTo(130), "the file ends after 130 of 196,662 bytes", 256, 256},
        {"a header claiming gigabytes", "24-bit",
         [](auto& f) { setU32(f, OFFSET_WIDTH, 60000), setU32(f, OFFSET_HEIGHT, 60000); },
         "the file ends after 102 of 10,800,000,054 bytes"},
        {"the largest width and height", "24-bit",
         [](auto& f) { setU32(f, OFFSET_WIDTH, 0x7FFFFFFF), setU32(f, OFFSET_HEIGHT, 0x7FFFFFFF); },
         "the file ends after 102 of 13,835,058,048,839,712,822 bytes"},
    };
    for (const Case& c : cases) {
        const BitmapVariant& variant = variantNamed(c.variant);
        // Kept as it was drawn: `change` edits the file alone, and where no reason is given the
        // reading must still equal this picture.
        const Picture picture = samplePicture(variant, c.width, c.height);
        std::vector<uint8_t> file = writeBitmap(picture, variant);
        c.change(file);
        const std::string what = std::string(c.what) + " (" + c.variant + ")";
        // Both ways of reading must agree on the changed file too, including on the wording of a
        // refusal.
        Outcome outcome = readBothWays(file, what);
        // No reason means that the field does not matter to the reader, or that it makes up for
        // what is missing.
        if (c.reason == nullptr) {
            EXPECT_TRUE(outcome.read) << what << ": " << outcome.why;
            EXPECT_EQ(outcome.rows, rgbRows(picture)) << what;
        } else {
            EXPECT_FALSE(outcome.read) << what;
            EXPECT_EQ(outcome.why, c.reason) << what;
        }
    }
}

// Puts one raw pixel word under given masks and checks the colour it becomes. A channel's value v
// out of a largest value m becomes v * 255 / m, rounded to the nearest: 16 of 31 is 131.6 and
// gives 132, or 0x84. Bits outside the masks have no effect.
TEST(BitmapReader, ChannelsScaleToEightBitsRounded) {
    struct Case {
        const char* what;
        uint16_t bitCount;
        // Red, green and blue, in that order.
        uint32_t masks[3];
        // The pixel as the file stores it, lowest byte first; at 16 bits only the low half counts.
        uint32_t word;
        // The expected result as 0xRRGGBB.
        uint32_t colour;
    };
    // clang-format off
    const Case cases[] = {
        {"5-5-5 full",                16, {0x7C00, 0x3E0, 0x1F},     0x7FFF,     0xFFFFFF},
        {"5-5-5 16 of 31",            16, {0x7C00, 0x3E0, 0x1F},     0x4210,     0x848484},  // 131.6
        {"5-5-5 1 of 31",             16, {0x7C00, 0x3E0, 0x1F},     0x0421,     0x080808},  // 8.2
        {"5-5-5 top bit dropped",     16, {0x7C00, 0x3E0, 0x1F},     0x8000,     0x000000},
        {"5-6-5 green 1 of 63",       16, {0xF800, 0x7E0, 0x1F},     0x0020,     0x000400},  // 4.05
        {"5-6-5 green 32 of 63",      16, {0xF800, 0x7E0, 0x1F},     0x0400,     0x008200},  // 129.5
        {"4-4-4",                     16, {0xF00, 0xF0, 0xF},        0xFF84,     0xFF8844},
        {"one bit each",              16, {0x4, 0x2, 0x1},           0x0005,     0xFF00FF},
        {"10-10-10, 512 of 1023",     32, {0x3FF00000, 0xFFC00, 0x3FF}, 0x20000000, 0x800000},  // 127.6
        {"16-bit red, half",          32, {0xFFFF0000, 0xFF00, 0xFF}, 0x80000000, 0x800000},  // 127.5
        {"16-bit red, 257 of 65,535", 32, {0xFFFF0000, 0xFF00, 0xFF}, 0x01010000, 0x010000},
        {"8-8-8, alpha dropped",      32, {0xFF0000, 0xFF00, 0xFF},  0x7F123456, 0x123456},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The variant is made here and not looked up, since these masks need not be among the
        // accepted layouts. The fourth mask, for alpha, is 0: none.
        const BitmapVariant variant = {c.what,           40,    c.bitCount,
                                       BITMAP_BITFIELDS, false, {c.masks[0], c.masks[1], c.masks[2], 0}};
        // The black pixel is a placeholder. What the test keeps of this file is its headers and
        // masks; the pixel data is replaced below.
        std::vector<uint8_t> file = writeBitmap(onePixel(0), variant);
        std::vector<uint8_t> word(4);  // the pixel, then the row's padding
        // A 16-bit pixel fills the first two bytes, and the upper half, cleared here, becomes the
        // two bytes of padding that round the row up to 4.
        setU32(word, 0, c.bitCount == 16 ? c.word & 0xFFFF : c.word);
        replacePixelData(file, word);
        Outcome outcome = readBothWays(file, c.what);
        ASSERT_TRUE(outcome.read) << c.what << ": " << outcome.why;
        EXPECT_EQ(outcome.rows, rgbRows(onePixel(c.colour))) << c.what;
    }
}

// Feeds hand-written RLE streams to the reader behind the headers and colour table of one 5 x 3
// picture. Index 0 is thus red, 1 green, 2 blue and 3 white in the streams, while the picture's
// own pixels are thrown away.
TEST(BitmapReader, RleStreams) {
    // The table is red, green, blue, white (R, G, B, W), as they first appear from the bottom row.
    const Picture picture = drawn({"RRRRR", "RRRRR", "RGBWR"});
    // Turns a drawing, top row first, into the bottom-up bytes that the reader should give. The
    // streams run the other way: their first row is the last string of the drawing.
    const auto rows = [](std::vector<const char*> topFirst) { return rgbRows(drawn(topFirst)); };
    struct Case {
        const char* what;
        uint32_t compression;
        // What replaces the pixel data, without any padding or end mark that is not spelled out.
        std::vector<uint8_t> stream;
        std::vector<uint8_t> rows;  // empty when refused
        // The whole reason for a refusal; empty for the streams that are read.
        const char* reason;
    };
    // A pair is a count and an index; after a 0 comes 0 for the end of the row, 1 for the end of
    // the bitmap, 2 for a delta of two bytes (right, up), and from 3 on a count of literals. The
    // first stream draws one red pixel at x 0 of row 0, moves from x 1 by (2, 1) to x 3 of row 1,
    // draws one green pixel there and ends. What no pair has drawn stays black.
    const Case cases[] = {
        {"a delta skips pixels, which stay black",
         BITMAP_RLE8,
         {1, 0, 0, 2, 2, 1, 1, 1, 0, 1},
         rows({".....", "...G.", "R...."}),
         ""},
        {"an early end of the bitmap leaves the rest black",
         BITMAP_RLE8,
         {5, 2, 0, 0, 2, 3, 0, 1},
         rows({".....", "WW...", "BBBBB"}),
         ""},
        {"literals are padded to an even count",
         BITMAP_RLE8,
         {0, 3, 3, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 5, 0, 1, 2, 3, 0, 0, 0, 1},
         rows({"RGBWR", ".....", "WBGR."}),
         ""},
        {"a delta to the end of the row, then the end of the row",
         BITMAP_RLE8,
         {2, 0, 0, 2, 3, 0, 0, 0, 5, 1, 0, 0, 5, 1, 0, 1},
         rows({"GGGGG", "GGGGG", "RR..."}),
         ""},
        {"a delta onto the next row, then a run",
         BITMAP_RLE8,
         {0, 2, 4, 1, 1, 3, 0, 1},
         rows({".....", "....W", "....."}),
         ""},
        {"a delta from a row's start to past the last row, as an end of the bitmap",
         BITMAP_RLE8,
         {5, 0, 0, 0, 0, 2, 0, 2},
         rows({".....", ".....", "RRRRR"}),
         ""},
        // Rows run to the end of their padding, wherever the stream goes from there.
        {"a delta from the padding to its end, then the end of the row",
         BITMAP_RLE8,
         {6, 0, 0, 2, 2, 1, 0, 0, 5, 1, 0, 1},
         rows({"GGGGG", ".....", "RRRRR"}),
         ""},
        {"a run inside the padding after a padded run draws nothing",
         BITMAP_RLE8,
         {6, 0, 2, 1, 0, 0, 0, 0, 5, 3, 0, 1},
         rows({"WWWWW", ".....", "RRRRR"}),
         ""},
        {"an odd byte after the last pixel",
         BITMAP_RLE8,
         {5, 0, 0, 0, 5, 1, 0, 0, 5, 2, 9},
         rows({"BBBBB", "GGGGG", "RRRRR"}),
         ""},
        {"no end mark after the last pixel",
         BITMAP_RLE8,
         {5, 0, 0, 0, 5, 1, 0, 0, 5, 2},
         rows({"BBBBB", "GGGGG", "RRRRR"}),
         ""},
        {"RLE4 runs alternate their two nibbles", BITMAP_RLE4, {5, 0x12, 0, 1}, rows({".....", ".....", "GBGBG"}), ""},
        {"RLE4 literals are padded to an even count of bytes",
         BITMAP_RLE4,
         {0, 5, 0x32, 0x10, 0x30, 0, 0, 1},
         rows({".....", ".....", "WBGRW"}),
         ""},

        {"a run past the padding after a padded run",
         BITMAP_RLE8,
         {6, 0, 3, 1},
         {},
         "an RLE run of 3 pixels from pixel 6 of row 0 goes past the end of the row (5 pixels, 8 with its padding)"},
        {"a run past the padding, after one inside the row",
         BITMAP_RLE8,
         {2, 0, 7, 1},
         {},
         "an RLE run of 7 pixels from pixel 2 of row 0 goes past the end of the row (5 pixels, 8 with its padding)"},
        {"literals past the padding, after a run inside the row",
         BITMAP_RLE4,
         {3, 0x11, 0, 6, 0x12, 0x30, 0x12, 0},
         {},
         "a row of RLE literals of 6 pixels from pixel 3 of row 0 goes past the end of the row (5 pixels, 8 with "
         "its padding)"},
        {"a delta one pixel past the row's padding",
         BITMAP_RLE8,
         {1, 0, 0, 2, 8, 0},
         {},
         "an RLE delta of (8, 0) from pixel 1 of row 0 goes past the end of the row (5 pixels, 8 with its padding)"},
        {"a delta past the last row but not to its start",
         BITMAP_RLE8,
         {5, 0, 0, 0, 0, 2, 1, 2},
         {},
         "an RLE delta of (1, 2) from pixel 0 of row 1 goes outside the 5 x 3 image"},
        {"a delta past the last row",
         BITMAP_RLE8,
         {0, 2, 0, 4},
         {},
         "an RLE delta of (0, 4) from pixel 0 of row 0 goes outside the 5 x 3 image"},
        {"a run after the last row",
         BITMAP_RLE8,
         {0, 0, 0, 0, 0, 0, 1, 0},
         {},
         "the RLE data goes on past the last row"},
        {"an end of row after the last row",
         BITMAP_RLE8,
         {0, 0, 0, 0, 0, 0, 0, 0},
         {},
         "the RLE data goes on past the last row"},
        {"cut inside a delta",
         BITMAP_RLE8,
         {0, 2, 1},
         {},
         "the RLE data ends after 3 bytes, before the end of the image"},
        {"a literal without its pad byte",
         BITMAP_RLE8,
         {0, 3, 0, 1, 2},
         {},
         "the RLE data ends after 5 bytes, before the end of the image"},
        {"cut inside literals",
         BITMAP_RLE8,
         {0, 4, 1, 2},
         {},
         "the RLE data ends after 4 bytes, before the end of the image"},
        {"cut before the image is complete",
         BITMAP_RLE8,
         {5, 0},
         {},
         "the RLE data ends after 2 bytes, before the end of the image"},
        {"an index past the table in a run",
         BITMAP_RLE8,
         {1, 7},
         {},
         "colour index 7 lies outside the colour table of 4 entries"},
        {"an index past the table in RLE4 literals",
         BITMAP_RLE4,
         {0, 3, 0x01, 0x90},
         {},
         "colour index 9 lies outside the colour table of 4 entries"},
    };
    for (const Case& c : cases) {
        // RLE4 packs two indices in a byte and RLE8 one, so the bit count follows from the
        // compression; a mismatch would be refused before the stream is looked at.
        const BitmapVariant variant = {c.what,        40,    uint16_t(c.compression == BITMAP_RLE4 ? 4 : 8),
                                       c.compression, false, {}};
        std::vector<uint8_t> file = writeBitmap(picture, variant);
        // The width and height stay 5 and 3, whatever the stream draws.
        replacePixelData(file, c.stream);
        Outcome outcome = readBothWays(file, c.what);
        // Empty rows can stand for a refusal because no picture has them: even one pixel makes a
        // row of 4 bytes.
        if (c.rows.empty()) {
            EXPECT_FALSE(outcome.read) << c.what;
            EXPECT_EQ(outcome.why, c.reason) << c.what;
        } else {
            ASSERT_TRUE(outcome.read) << c.what << ": " << outcome.why;
            EXPECT_EQ(outcome.rows, c.rows) << c.what;
        }
    }
}

// Builds the streams in a loop and expects one of two things: the picture cut at its width while
// the row stays within its padding, or a refusal that names the first row as soon as it goes one
// pixel further.
TEST(BitmapReader, RleRowsMayRunIntoTheirPadding) {
    // Writers encode the whole row as it would be stored uncompressed, padded to 32 bits: RLE8 to 4
    // pixels, RLE4 to 8. Each row of a two-row picture is one run or one row of literals that
    // stops at the width, inside the padding, at its end, or one pixel past it; the last row has
    // no end mark after it. Every remainder of the width is tried.
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (const uint32_t compression : {BITMAP_RLE8, BITMAP_RLE4}) {
        const bool nibbles = compression == BITMAP_RLE4;
        // The number of pixels in 32 bits: 8 of 4 bits or 4 of 8 bits.
        const uint32_t multiple = nibbles ? 8 : 4;
        const BitmapVariant variant = {"RLE", 40, uint16_t(nibbles ? 4 : 8), compression, false, {}};
        // Tries widths 5 to 8 for RLE8 and 9 to 16 for RLE4, so each remainder comes once, and the
        // last width has no padding at all. A width above 4 also gives the bottom row room for all
        // four colours.
        for (uint32_t width = multiple + 1; width <= 2 * multiple; ++width) {
            // Rounds up to whole 32 bits: a width of 5 becomes 8 in RLE8, 8 stays 8, and 9 becomes
            // 16 in RLE4.
            const uint32_t padded = (width + multiple - 1) / multiple * multiple;
            for (const bool literals : {false, true}) {
                // Index of the i-th pixel: literals go round the table, runs repeat 2 (RLE4: 2, 1).
                const auto index = [&](uint32_t i) { return literals ? i % 4 : nibbles && i % 2 ? 1 : 2; };
                // For a width of 5 in RLE8 these are 5, 7, 8 and 9, of which the last must be
                // refused. Close to the multiple some coincide: a width of 7 tries 7 twice.
                for (const uint32_t reach : {width, padded - 1, padded, padded + 1}) {
                    // With no padding, padded - 1 is less than the width and would leave the row
                    // short: at width 8 it is 7.
                    if (reach < width) continue;
                    std::vector<uint8_t> row;
                    if (literals) {
                        // A count of literals has to be 3 or more, since 0, 1 and 2 after a zero
                        // are marks. The shortest reach here is 5.
                        row = {0, uint8_t(reach)};
                        for (uint32_t i = 0; i < reach; i += nibbles ? 2 : 1) {
                            // The first pixel of a pair goes in the high half of the byte. With an
                            // odd reach the last low half is one index more than the count covers:
                            // at 9 literals the fifth byte holds the ninth and an unused one.
                            row.push_back(uint8_t(nibbles ? index(i) << 4 | index(i + 1) : index(i)));
                        }
                        // Literals are filled up to an even number of bytes. The two bytes in
                        // front do not change whether the length is odd, so the whole row can be
                        // tested: 5 literals of RLE8 make 7 bytes and get one more.
                        if (row.size() % 2) row.push_back(0);
                    } else {
                        // The pair 0x21 draws 2, 1, 2, 1 and so on, as `index` says for runs of
                        // RLE4; the RLE8 run repeats index 2.
                        row = {uint8_t(reach), uint8_t(nibbles ? 0x21 : 2)};
                    }
                    std::vector<uint8_t> stream = row;
                    // An end of row comes between the two rows. Where the first reaches the end of
                    // its padding, the mark must still move on by one row and not by two.
                    stream.insert(stream.end(), {0, 0});
                    stream.insert(stream.end(), row.begin(), row.end());

                    // This picture is there for its colour table. Entries are numbered as colours
                    // first appear from the bottom row, so a bottom row that goes through
                    // `colours` in order makes index i stand for colours[i].
                    const Picture picture = pictureFromBottom(
                        width, 2, [&](uint32_t x, uint32_t y) { return y == 0 ? colours[x % 4] : colours[index(x)]; });
                    std::vector<uint8_t> file = writeBitmap(picture, variant);
                    replacePixelData(file, stream);
                    const std::string what = std::string(nibbles ? "RLE4" : "RLE8") + ", " +
                                             (literals ? "literals" : "a run") + " of " + std::to_string(reach) +
                                             " in a row of " + std::to_string(width);
                    const Outcome outcome = readBothWays(file, what);
                    if (reach <= padded) {
                        ASSERT_TRUE(outcome.read) << what << ": " << outcome.why;
                        // Both rows come out alike, and the pixels past the width leave no trace:
                        // they neither show at the end of a row nor spill into the next.
                        EXPECT_EQ(outcome.rows, rgbRows(pictureFromBottom(
                                                    width, 2, [&](uint32_t x, uint32_t) { return colours[index(x)]; })))
                            << what;
                    } else {
                        EXPECT_FALSE(outcome.read) << what;
                        // The stream repeats the same row, so the first one, row 0, is where the
                        // reader stops.
                        EXPECT_EQ(outcome.why, std::string(literals ? "a row of RLE literals" : "an RLE run") + " of " +
                                                   std::to_string(reach) + " pixels from pixel 0 of row 0 " +
                                                   "goes past the end of the row (" + std::to_string(width) +
                                                   " pixels, " + std::to_string(padded) + " with its padding)")
                            << what;
                    }
                }
            }
        }
    }
}

// Reads pairs of files stored under tests/bitmaps, one compressed and one plain, and expects the
// same rows from both. The plain file is the reference here, in place of a picture made by the
// test.
TEST(BitmapReader, WhatImageToolsWriteReadsAsTheirUncompressedFiles) {
    // Made by tests/bitmaps/make, which shows the command for each: RLE8 and RLE4 rows of odd widths
    // that run into their padding, and what the same tool writes uncompressed.
    struct Pair {
        // File names without directory and extension, which `bytesOf` adds.
        const char* compressed;
        const char* uncompressed;
        uint32_t compression;
    };
    const Pair files[] = {
        {"imagemagick-37", "imagemagick-37-uncompressed", BITMAP_RLE8},
        {"imagemagick-16-colours-38", "imagemagick-16-colours-38-uncompressed", BITMAP_RLE8},
        {"graphicsmagick-39", "graphicsmagick-39-uncompressed", BITMAP_RLE8},
        {"graphicsmagick-grey-37", "graphicsmagick-grey-37-uncompressed", BITMAP_RLE8},
        {"vips-38", "vips-38-24-bit", BITMAP_RLE8},
        {"gimp-16-colours-3", "gimp-16-colours-3-uncompressed", BITMAP_RLE4},
        {"gimp-16-colours-257", "gimp-16-colours-257-uncompressed", BITMAP_RLE4},
    };
    // CORVALUNE_SOURCE_DIR has to be defined by the build, so the files are found whatever
    // directory the tests run in. A file that cannot be opened gives an empty vector.
    const auto bytesOf = [](const std::string& name) {
        std::ifstream in(std::string(CORVALUNE_SOURCE_DIR) + "/tests/bitmaps/" + name + ".bmp", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& [compressed, uncompressed, compression] : files) {
        const std::vector<uint8_t> file = bytesOf(compressed);
        // A file that is missing or has nothing after its 54 bytes of headers stops the test here,
        // before getU32 reads a field from it.
        ASSERT_GT(file.size(), 54u) << compressed;
        // Makes sure that the first file of the pair is really compressed as stated; two plain
        // files would agree without any RLE being decoded.
        ASSERT_EQ(getU32(file, OFFSET_COMPRESSION), compression) << compressed;
        const Outcome rle = readBothWays(file, compressed);
        const Outcome plain = readBothWays(bytesOf(uncompressed), uncompressed);
        ASSERT_TRUE(rle.read) << compressed << ": " << rle.why;
        ASSERT_TRUE(plain.read) << uncompressed << ": " << plain.why;
        const uint32_t pixelsPerPaddedRow = compression == BITMAP_RLE4 ? 8 : 4;
        // The width must not be a multiple, or the rows would have no padding to run into: 37
        // leaves 1 over 4, 39 leaves 3, and 257 leaves 1 over 8.
        EXPECT_TRUE(rle.width % pixelsPerPaddedRow != 0 && rle.width == plain.width && rle.height == plain.height)
            << compressed;
        EXPECT_EQ(rle.rows, plain.rows) << compressed;
    }
    // A tool's own file of the kind that OneFieldChangedOrTheFileCut builds by hand: its masks
    // would end at byte 66, but its offset says that the pixels start at 54. It is refused with
    // the same reason.
    const Outcome rgb565 = readBothWays(bytesOf("imagemagick-rgb565-bmp3"), "ImageMagick's BMP3 5-6-5");
    EXPECT_EQ(rgb565.why,
              "the pixel data would start at byte 54, inside the headers and bit-field masks (which end at byte 66)");
}

// Parses headers only, so nothing of the claimed size is allocated or decoded. The small file can
// claim so many pixels because the length of RLE data does not follow from the width and height.
TEST(BitmapReader, TheRleBoundCountsPixelsNotBytes) {
    const BitmapVariant& variant = variantNamed("RLE8");
    std::vector<uint8_t> file = writeBitmap(samplePicture(variant), variant);
    // 5 x 17,895,697 is the bound itself; one row more is past it.
    setU32(file, OFFSET_WIDTH, 5);
    BitmapLayout layout;
    std::string why;
    // The bound is 89,478,485 pixels, which 5 divides exactly, so this height reaches the bound
    // itself and must still be accepted.
    setU32(file, OFFSET_HEIGHT, BITMAP_RLE_MAX_PIXELS / 5);
    EXPECT_TRUE(parseBitmapHeader(file.data(), file.size(), file.size(), layout, why)) << why;
    // One row more adds 5 pixels and gives the 89,478,490 that the reason must mention.
    setU32(file, OFFSET_HEIGHT, BITMAP_RLE_MAX_PIXELS / 5 + 1);
    EXPECT_FALSE(parseBitmapHeader(file.data(), file.size(), file.size(), layout, why));
    EXPECT_NE(why.find("89,478,490 pixels"), std::string::npos) << why;
}

TEST(BitmapReader, RleDataIsReadAsFarAsItsEndMarkWhateverFollows) {
    // A 5 x 3 picture followed by 64 GiB, which the header's image size of 0 gives to the RLE data.
    const BitmapVariant& variant = variantNamed("RLE8");
    const Picture picture = samplePicture(variant);
    // The small bitmap is the part that is held; the 64 GiB are a claim that readLongFile answers
    // with zeros.
    LongFile file = {writeBitmap(picture, variant), uint64_t(64) << 30};
    setU32(file.start, OFFSET_SIZE_IMAGE, 0);
    RgbImage image;
    std::string why;
    ASSERT_EQ(readLong(file, image, why), BitmapResult::Ok) << why;
    // The image decides how many bytes are compared, so its stride and height must be those of the
    // picture for the expected rows to be long enough.
    EXPECT_TRUE(
        std::equal(image.pixels.get(), image.pixels.get() + image.rowStride * image.height, rgbRows(picture).begin()));
    // One MiB is far more than the stream needs and a tiny part of the file. A reader that took
    // all the data it was offered would go past it.
    EXPECT_LT(file.bytesRead, uint64_t(1) << 20);
}

// Makes the source fail at one chosen byte of an otherwise good file. The cases cover the headers
// and the three ways in which pixel data is read, and each must end in a refusal with an empty
// image.
TEST(BitmapReader, AReadThatFailsGivesNoPixels) {
    struct Case {
        const char* variant;
        bool atPixels;  // at the last byte of the pixel data, past what the headers' read takes; else at the headers
        const char* reason;
    };
    const Case cases[] = {
        {"24-bit", false, "cannot read its headers"},
        {"24-bit", true, "the pixel data cannot be read"},  // read in place
        {"8-bit", true, "the pixel data cannot be read"},   // read whole and converted
        {"RLE8", true, "the pixel data cannot be read"},    // read a slice at a time
    };
    for (const Case& c : cases) {
        const BitmapVariant& variant = variantNamed(c.variant);
        // The size starts as 0 and is set on the next line, because it is the length of the bytes
        // written here. A 64 x 64 picture makes the file long enough for the assertion that
        // follows.
        LongFile file = {writeBitmap(samplePicture(variant, 64, 64), variant), 0};
        file.size = file.start.size();
        // If the headers' read took in the last byte, it would fail there, and the cases meant for
        // the pixel data would test the headers again.
        ASSERT_GT(file.size, BITMAP_HEAD_LIMIT + 1) << c.variant;
        // With 0 the very first read fails; with size - 1 the reads succeed up to the one that
        // includes the last byte.
        file.failsAt = c.atPixels ? file.size - 1 : 0;
        RgbImage image;
        std::string why;
        EXPECT_EQ(readLong(file, image, why), BitmapResult::Malformed) << c.variant;
        EXPECT_EQ(why, c.reason) << c.variant;
        // Part of the rows may have arrived before the failure; the caller must not be given them.
        EXPECT_FALSE(image.pixels) << c.variant;
    }
}

// Claims pictures just over 4 GiB and checks the sizes worked out for them. Which half runs
// depends on the build: with 32-bit addresses the pictures must be refused, and with 64-bit ones
// the sizes must come out whole.
TEST(BitmapReader, SizesPastTheAddressSpaceAreRefusedNotCut) {
    // Each over 4 GiB by a little, which a size of 32 bits would cut to a small block that the
    // reads then overrun: rows read in place, and 32-bit rows read whole and converted.
    struct Case {
        const char* variant;
        uint32_t width;
        uint32_t height;
        // The length of the rows as the file stores them, at 3 or 4 bytes a pixel; `imageSize` is
        // the length after conversion to 3.
        uint64_t dataSize;
        uint64_t imageSize;
    };
    // 98,304 * 43,691 is 32,768 more than 2^32, and 131,072 * 32,769 is 131,072 more; cut to 32
    // bits, those small remainders would be the sizes allocated. In the second case the image,
    // 3,221,323,776 bytes, still fits in 32 bits, and it is the data that does not.
    const Case cases[] = {
        {"24-bit", 32768, 43691, uint64_t(98304) * 43691, uint64_t(98304) * 43691},
        {"32-bit", 32768, 32769, uint64_t(131072) * 32769, uint64_t(98304) * 32769},
    };
    for (const Case& c : cases) {
        LongFile file = {writeBitmap(samplePicture(variantNamed(c.variant)), variantNamed(c.variant)), 0};
        setU32(file.start, OFFSET_WIDTH, c.width);
        setU32(file.start, OFFSET_HEIGHT, c.height);
        // The file claims to hold all the rows, so it cannot be refused for ending early, and the
        // size is what decides.
        file.size = getU32(file.start, OFFSET_DATA_OFFSET) + c.dataSize;
        ASSERT_GT(std::max(c.dataSize, c.imageSize), uint64_t(1) << 32) << c.variant;
        BitmapLayout layout;
        std::string why;
        // size_t has 4 bytes where addresses have 32 bits. The condition is the same for the whole
        // build, so a run checks one of the two branches.
        if (sizeof(size_t) < 8) {
            EXPECT_FALSE(parseBitmapHeader(file.start.data(), file.start.size(), file.size, layout, why)) << c.variant;
            RgbImage image;
            EXPECT_EQ(readLong(file, image, why), BitmapResult::Malformed) << c.variant;
            EXPECT_EQ(
                why, "a " + groupedNumber(c.width) + " x " + groupedNumber(c.height) + " image is too large to address")
                << c.variant;
            EXPECT_FALSE(image.pixels) << c.variant;
            // The refusal has to come before a block is allocated or a row is read.
            EXPECT_EQ(file.bytesRead, BITMAP_HEAD_LIMIT) << c.variant << ": only the headers are read";
        } else {
            // Where memory is addressed in 64 bits the sizes are whole; the blocks are not allocated here.
            ASSERT_TRUE(parseBitmapHeader(file.start.data(), file.start.size(), file.size, layout, why))
                << c.variant << ": " << why;
            EXPECT_EQ(layout.dataSize, c.dataSize) << c.variant;
            EXPECT_EQ(layout.imageSize, c.imageSize) << c.variant;
        }
    }
}

TEST(BitmapReader, APictureThatFitsIsRefusedWhereItsDataDoesNot) {
    // 32-bit rows are read whole before they are converted, and take 4 bytes a pixel where the
    // picture takes 3: a side near the root of a third of the largest block makes an image that can
    // be allocated and data that cannot. The side follows the build's addresses: 24,770 pixels in
    // 32 bits (i386, as tools/test-arch runs it), some 1.6 billion in 64, where no real file is
    // that long but a source may say it is.
    const uint64_t largestBlock = PTRDIFF_MAX;
    // With 3.5 bytes a pixel filling the largest block, 3 bytes take 6/7 of it and 4 bytes take
    // 8/7. For 32 bits the side is 24,770: the image takes 1,840,708,240 bytes, under the limit of
    // 2,147,483,647, and the data takes 2,454,211,600.
    const uint32_t side = static_cast<uint32_t>(std::sqrt(double(largestBlock) / 3.5));
    const uint64_t imageSize = (uint64_t(side) * 3 + 3) / 4 * 4 * side;
    // The first factor is widened before multiplying; in 32 bits the product would wrap. In 64
    // bits it stays below 2^64, as 8/7 of PTRDIFF_MAX does.
    const uint64_t dataSize = uint64_t(side) * 4 * side;
    // The rest of the test means something only if the image fits and the data does not, so this
    // is checked first, in case rounding the side upsets it.
    ASSERT_TRUE(imageSize <= largestBlock && dataSize > largestBlock) << side;

    const BitmapVariant& variant = variantNamed("32-bit");
    LongFile file = {writeBitmap(samplePicture(variant), variant), 0};
    setU32(file.start, OFFSET_WIDTH, side);
    setU32(file.start, OFFSET_HEIGHT, side);
    // Long enough for all the data it claims, so that running out of file is not the reason for
    // the refusal.
    file.size = getU32(file.start, OFFSET_DATA_OFFSET) + dataSize;
    RgbImage image;
    std::string why;
    EXPECT_EQ(readLong(file, image, why), BitmapResult::Malformed);
    // The same words as for an image that is itself too large, although here it is the data that
    // does not fit.
    EXPECT_EQ(why, "a " + groupedNumber(side) + " x " + groupedNumber(side) + " image is too large to address");
    // Shows that the refusal comes from the sizes in the header and not from a failed read further
    // on.
    EXPECT_EQ(file.bytesRead, BITMAP_HEAD_LIMIT) << "only the headers are read";
}

// Cuts files after each possible number of bytes, from none to one short of the whole, so the cut
// falls in each header field, in the colour table, in the rows and in their padding. readBothWays
// also checks that memory and file give the same reason at each length.
TEST(BitmapReader, EveryPrefixOfAFileIsRefusedCleanly) {
    // 256 colours: a full table.
    const Picture many =
        pictureFromBottom(16, 16, [](uint32_t x, uint32_t y) { return (y * 16 + x) * 0x010203 & 0xFFFFFF; });
    // The pictures are small because the work grows with the square of a file's length: the 16 x
    // 16 one alone has 54 bytes of headers, 1,024 of table and 256 of pixels, which makes 1,334
    // cuts.
    const std::pair<Picture, const char*> files[] = {
        {samplePicture(variantNamed("24-bit"), 1, 1), "24-bit"},
        {samplePicture(variantNamed("24-bit")), "24-bit"},
        {samplePicture(variantNamed("32-bit, 124-byte header")), "32-bit, 124-byte header"},
        {many, "8-bit"},
    };
    for (const auto& [picture, name] : files) {
        const std::vector<uint8_t> whole = writeBitmap(picture, variantNamed(name));
        // The whole file must be read first; otherwise the refusals below could have another cause
        // than the cut.
        ASSERT_TRUE(readBothWays(whole, name).read) << name;
        for (size_t size = 0; size < whole.size(); ++size) {
            const std::string what = std::string(name) + " cut to " + std::to_string(size) + " bytes";
            Outcome outcome = readBothWays(std::vector<uint8_t>(whole.begin(), whole.begin() + size), what);
            // ASSERT and not EXPECT: one length that goes wrong ends the test, where hundreds of
            // similar messages could follow.
            ASSERT_FALSE(outcome.read) << what;
            ASSERT_FALSE(outcome.why.empty()) << what;
        }
    }
}
