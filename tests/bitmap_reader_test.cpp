// The bitmap reader on files built here: the pixels it gives, and the messages for files it refuses.
#include "textures/bitmap.h"
#include "textures/bitmap_file.h"

#include "testing/fixtures.h"
#include "testing/recorded_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// Reads `bytes` through the file reader and hands back what the user was told.
RgbImage readThroughFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    recordedErrors().clear();
    return loadBitmapFile(writeScratchFile(name, bytes));
}

// A Unix socket's name in the file system at `path` (it stays when the socket is closed).
void makeSocketFile(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socketFd, 0);
    EXPECT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(socketFd);
}

uint32_t pixelOf(const RgbImage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.pixels.get() + y * image.rowStride + x * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint32_t pattern(uint32_t x, uint32_t y) { return ((x * 7 + y) << 16 | (y * 3) << 8 | (x ^ y)) & 0xFFFFFF; }

}  // namespace

TEST(BitmapReader, Reads256By256WithRedAndBlueExchangedInEveryPixel) {
    std::vector<uint8_t> file = makeBitmap24(256, 256, pattern);
    ASSERT_EQ(file[34] | file[35] << 8 | file[36] << 16, 256 * 256 * 3);  // biSizeImage as written
    RgbImage image = readThroughFile("square.bmp", file);
    ASSERT_TRUE(image.pixels);
    EXPECT_TRUE(recordedErrors().empty());
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 256u);
    EXPECT_EQ(image.rowStride, 768u);
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(pixelOf(image, x, y), pattern(x, y)) << x << "," << y;
    }
}

TEST(BitmapReader, NarrowRowsKeepTheirColoursAndPadding) {
    // Widths whose rows are padded: exchanging across the padding would mix up the colours.
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    for (uint32_t width : {1u, 2u, 3u, 4u, 5u}) {
        auto colour = [&](uint32_t x, uint32_t y) { return colours[(x + y) % 4]; };
        std::vector<uint8_t> file = makeBitmap24(width, 3, colour);
        RgbImage image = readThroughFile("narrow.bmp", file);
        ASSERT_TRUE(image.pixels) << "width " << width;
        EXPECT_EQ(image.rowStride, (width * 3 + 3) / 4 * 4);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < width; ++x)
                EXPECT_EQ(pixelOf(image, x, y), colour(x, y)) << width << ":" << x << "," << y;
            for (uint64_t pad = width * 3; pad < image.rowStride; ++pad) {
                EXPECT_EQ(image.pixels[y * image.rowStride + pad], 0) << "padding of width " << width;
            }
        }
    }
}

TEST(BitmapReader, WidthsOfMultiplesOfFourGiveTheBytesOfOneExchangeOverTheWholeBuffer) {
    for (uint32_t width : {4u, 8u, 12u, 64u}) {
        std::vector<uint8_t> file = makeBitmap24(width, 5, pattern);
        std::vector<uint8_t> expected(file.begin() + 54, file.end());
        for (size_t i = 0; i + 3 <= expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
        RgbImage image = readThroughFile("multiple.bmp", file);
        ASSERT_TRUE(image.pixels);
        ASSERT_EQ(image.rowStride * image.height, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.pixels.get())) << "width " << width;
    }
}

TEST(BitmapReader, TellsWhyItCannotReadAFile) {
    std::vector<uint8_t> good = makeBitmap24(4, 4, pattern);
    auto with = [&](auto change) {
        std::vector<uint8_t> file = good;
        change(file);
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;  // part of the detail line
    };
    const Case cases[] = {
        {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, "\"BM\""},
        {"an empty file", {}, "\"BM\""},
        {"only the file header", with([](auto& f) { f.resize(14); }), "the file ends after 14"},
        {"zero width", with([](auto& f) { setU32(f, 18, 0); }), "width of 0"},
        {"negative width", with([](auto& f) { setU32(f, 18, uint32_t(-4)); }), "width of -4"},
        {"zero height", with([](auto& f) { setU32(f, 22, 0); }), "height of 0"},
        {"data inside the headers", with([](auto& f) { setU32(f, 10, 40); }), "inside the headers"},
        {"data starting past the end", with([](auto& f) { setU32(f, 10, 4000); }), "the file ends after 102"},
        {"last byte missing", with([](auto& f) { f.pop_back(); }), "the file ends after 101 of 102 bytes"},
        {"half the pixels", with([](auto& f) { f.resize(54 + 24); }), "the file ends after 78 of 102 bytes"},
        {"a header claiming gigabytes", with([](auto& f) {
             setU32(f, 18, 60000);
             setU32(f, 22, 60000);
         }),
         "the file ends after 102 of 10,800,000,054 bytes"},
        {"the largest width and height", with([](auto& f) {
             setU32(f, 18, 0x7FFFFFFF);
             setU32(f, 22, 0x7FFFFFFF);
         }),
         "the file ends after 102 of"},
    };
    for (const Case& c : cases) {
        int filesBefore = openFileCount();
        RgbImage image = readThroughFile("bad.bmp", c.file);
        EXPECT_FALSE(image.pixels) << c.what;
        ASSERT_EQ(recordedErrors().size(), 1u) << c.what;
        EXPECT_EQ(recordedErrors()[0].text, "Incorrect texture type") << c.what;
        EXPECT_NE(recordedErrors()[0].detail.find(c.reason), std::string::npos)
            << c.what << ": " << recordedErrors()[0].detail;
        EXPECT_EQ(openFileCount(), filesBefore) << c.what << " left the file open";
    }
}

TEST(BitmapReader, IgnoresTheImageSizeInTheHeader) {
    for (uint32_t sizeImage : {0u, 1u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> file = makeBitmap24(3, 2, pattern);
        setU32(file, 34, sizeImage);
        RgbImage image = readThroughFile("sizeimage.bmp", file);
        ASSERT_TRUE(image.pixels) << sizeImage;
        EXPECT_EQ(pixelOf(image, 2, 1), pattern(2, 1));
    }
}

TEST(BitmapReader, CannotFindWhatIsNotAFile) {
    const std::string dir = scratchDirectory();
    struct Case {
        std::string path;
        std::function<void(const std::string&)> make;
        const char* detail;  // after the path
    };
    const Case cases[] = {
        {dir + "/no-such.bmp", [](const std::string&) {}, ": No such file or directory"},
        {dir + "/a-directory.bmp", [](const std::string& path) { std::filesystem::create_directory(path); },
         ": is a directory"},
        // Opening it for reading would wait for a writer for ever.
        {dir + "/a-fifo.bmp", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         ": not a regular file"},
        {dir + "/a-socket.bmp", [](const std::string& path) { makeSocketFile(path); }, ": not a regular file"},
        {"/dev/null", [](const std::string&) {}, ": not a regular file"},
    };
    for (const Case& c : cases) {
        c.make(c.path);
        recordedErrors().clear();
        const int filesBefore = openFileCount();
        EXPECT_FALSE(loadBitmapFile(c.path).pixels) << c.path;
        EXPECT_EQ(openFileCount(), filesBefore) << c.path << " left open";
        ASSERT_EQ(recordedTexts(), std::vector<std::string>{"Can't Find Bitmap"}) << c.path;
        EXPECT_EQ(recordedErrors()[0].detail, c.path + c.detail);
    }
}

TEST(BitmapReader, LooksBesideTheExecutable) {
    recordedErrors().clear();
    EXPECT_FALSE(loadBitmap("no-such-file-beside-the-tests.bmp").pixels);
    ASSERT_EQ(recordedErrors().size(), 1u);
    std::string expectedPath =
        std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/no-such-file-beside-the-tests.bmp";
    EXPECT_EQ(recordedErrors()[0].detail, expectedPath + ": No such file or directory");
}

TEST(BitmapReader, DecodesFromMemoryAsFromAFile) {
    std::vector<uint8_t> file = makeBitmap24(5, 3, pattern);
    RgbImage image;
    std::string why;
    ASSERT_EQ(decodeBitmap(file.data(), file.size(), image, why), BitmapResult::Ok) << why;
    EXPECT_EQ(pixelOf(image, 4, 2), pattern(4, 2));
    file.resize(60);
    EXPECT_EQ(decodeBitmap(file.data(), file.size(), image, why), BitmapResult::Malformed);
}

TEST(BitmapReader, RowsReadInSeveralSlicesKeepTheirPlaceAndColours) {
    // Over a megabyte of padded rows: more than the reader takes from the file at a time.
    std::vector<uint8_t> file = makeBitmap24(501, 800, pattern);
    RgbImage image = readThroughFile("large.bmp", file);
    ASSERT_TRUE(image.pixels);
    ASSERT_EQ(image.rowStride, 1504u);
    for (uint32_t y = 0; y < 800; ++y) {
        for (uint32_t x = 0; x < 501; ++x) ASSERT_EQ(pixelOf(image, x, y), pattern(x, y)) << x << "," << y;
        ASSERT_EQ(image.pixels[y * image.rowStride + 1503], 0) << "padding of row " << y;
    }
}
