// How fast bitmaps are read, from a 24-bit file in the page cache to pixels in memory: the
// program's reader against one plain fread of the same bytes (the limit), stb_image and SDL2.
// Prints MB/s of file, the medians of interleaved rounds, and each reader's ratio to the limit.
#include "bench/stats.h"
#include "textures/bitmap_file.h"
#include "testing/bitmap_writer.h"

#include <SDL.h>
#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int ROUNDS = 11;
const uint64_t BYTES_PER_MEASUREMENT = 48u << 20;  // each reader reads about this much per round
const uint32_t SIZES[] = {256, 1024, 4096};

const uint64_t PAGE = 4096;

volatile uint8_t sink;  // one byte of every result, so that no read can be left out

// One complete read of the file at `path`, `size` bytes long, result freed.
using ReadFunction = void (*)(const std::string& path, uint64_t size);

// Into a fresh page-aligned buffer: the file's pages and the buffer then share their alignment,
// which is the fastest case of the kernel's copy (on some processors a destination just past the
// source's alignment makes it many times slower).
void readLimit(const std::string& path, uint64_t size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    uint8_t* bytes = static_cast<uint8_t*>(std::aligned_alloc(PAGE, (size + PAGE - 1) / PAGE * PAGE));
    if (!file || !bytes || std::fread(bytes, 1, size, file) != size) std::abort();
    std::fclose(file);
    sink = bytes[size / 2];
    std::free(bytes);
}

// The same into one buffer kept from call to call, so that no page of it is new: what the bytes
// cost without the memory to hold them. For comparison only.
void readIntoReusedBuffer(const std::string& path, uint64_t size) {
    static uint8_t* bytes = nullptr;
    static uint64_t capacity = 0;
    if (capacity < size) {
        std::free(bytes);
        capacity = (size + PAGE - 1) / PAGE * PAGE;
        bytes = static_cast<uint8_t*>(std::aligned_alloc(PAGE, capacity));
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file || !bytes || std::fread(bytes, 1, size, file) != size) std::abort();
    std::fclose(file);
    sink = bytes[size / 2];
}

void readCorvalune(const std::string& path, uint64_t) {
    RgbImage image = loadBitmapFile(path);
    sink = image.pixels[image.rowStride * image.height / 2];
}

void readStb(const std::string& path, uint64_t) {
    int width, height, channels;
    uint8_t* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
    if (!pixels) std::abort();
    sink = pixels[size_t(width) * height * channels / 2];
    stbi_image_free(pixels);
}

void readSdl(const std::string& path, uint64_t) {
    SDL_Surface* surface = SDL_LoadBMP(path.c_str());
    if (!surface) std::abort();
    sink = static_cast<uint8_t*>(surface->pixels)[size_t(surface->pitch) * surface->h / 2];
    SDL_FreeSurface(surface);
}

struct Reader {
    const char* name;
    ReadFunction read;
};
// The limit first: the ratios are taken against it.
const Reader READERS[] = {
    {"limit (one fread)", readLimit},
    {"fread, old buffer", readIntoReusedBuffer},
    {"corvalune", readCorvalune},
    {"stb_image", readStb},
    {"SDL2", readSdl},
};
const size_t READER_COUNT = std::size(READERS);

uint8_t channelAt(uint32_t x, uint32_t y, uint32_t c) { return uint8_t((x * 3 + c) ^ (y * 7 + c * 50)); }

uint32_t colourOf(uint32_t x, uint32_t y) {
    return uint32_t(channelAt(x, y, 0)) << 16 | uint32_t(channelAt(x, y, 1)) << 8 | channelAt(x, y, 2);
}

std::string writeTestFile(const std::string& dir, uint32_t side) {
    std::string path = dir + "/bench-" + std::to_string(side) + ".bmp";
    if (!writeFile(path, writeBitmap(pictureFromBottom(side, side, colourOf), variantNamed("24-bit")))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// The program's reader must give what stb_image gives, bar the row order (stb's rows run from
// the top); a benchmark of a wrong reader would mean nothing.
void checkAgreement(const std::string& path) {
    RgbImage image = loadBitmapFile(path);
    int width, height, channels;
    uint8_t* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    bool same = pixels && uint32_t(width) == image.width && uint32_t(height) == image.height;
    for (int y = 0; same && y < height; ++y) {
        same = std::memcmp(image.pixels.get() + y * image.rowStride, pixels + size_t(height - 1 - y) * width * 3,
                           size_t(width) * 3) == 0;
    }
    stbi_image_free(pixels);
    if (!same) {
        std::fprintf(stderr, "the program's reader and stb_image disagree on %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "corvalune-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    std::printf("Reading a 24-bit bitmap, file in the page cache to pixels in memory\n");
    std::printf("MB/s of file, median of %d interleaved rounds; (x) = median of the per-round ratios to the limit\n\n",
                ROUNDS);
    std::printf("%-11s", "size");
    for (const Reader& reader : READERS) std::printf("%22s", reader.name);
    std::printf("\n");

    for (uint32_t side : SIZES) {
        std::string path = writeTestFile(dir, side);
        const uint64_t size = std::filesystem::file_size(path);
        checkAgreement(path);
        const uint64_t repeats = std::max<uint64_t>(3, BYTES_PER_MEASUREMENT / size);

        std::vector<double> rates[READER_COUNT], ratios[READER_COUNT];
        for (int round = 0; round < ROUNDS; ++round) {
            double rate[READER_COUNT];
            // Each round starts with a different reader, so that none always follows the same one.
            for (size_t k = 0; k < READER_COUNT; ++k) {
                size_t r = (k + round) % READER_COUNT;
                auto start = std::chrono::steady_clock::now();
                for (uint64_t i = 0; i < repeats; ++i) READERS[r].read(path, size);
                rate[r] = double(size) * repeats / bench::secondsSince(start) / 1e6;
            }
            for (size_t r = 0; r < READER_COUNT; ++r) {
                rates[r].push_back(rate[r]);
                ratios[r].push_back(rate[r] / rate[0]);
            }
        }
        std::printf("%-11s", (std::to_string(side) + "x" + std::to_string(side)).c_str());
        for (size_t r = 0; r < READER_COUNT; ++r) {
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.0f (%.2fx)", bench::median(rates[r]), bench::median(ratios[r]));
            std::printf("%22s", cell);
        }
        std::printf("\n");
        std::filesystem::remove(path);
    }
    std::filesystem::remove(dir);
    return 0;
}
