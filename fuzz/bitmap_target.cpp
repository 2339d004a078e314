// The fuzz target: any bytes as a BMP file in memory. Besides not crashing, the reader must keep
// its promises: a refusal says why and leaves no pixels, an image has the size it claims, and the
// leading bytes that the file reader hands the header parser decide as the whole file would.
#include "textures/bitmap_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Headers claiming more than this are parsed but not converted, so that fuzzing is not spent
// filling large images black; the checks that bound them lie in the parser.
const uint64_t LARGEST_CONVERTED_IMAGE = 16 << 20;

void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BitmapLayout whole;
    BitmapLayout head;
    std::string whyWhole;
    std::string whyHead;
    const bool parsed = parseBitmapHeader(data, size, size, whole, whyWhole);
    const bool parsedHead = parseBitmapHeader(data, std::min(size, BITMAP_HEAD_LIMIT), size, head, whyHead);
    require(parsed == parsedHead && whyWhole == whyHead, "the leading bytes decide as the whole file does");
    if (parsed && whole.imageSize > LARGEST_CONVERTED_IMAGE) return 0;

    RgbImage image;
    std::string why;
    const BitmapResult result = decodeBitmap(data, size, image, why);
    if (result != BitmapResult::Ok) {
        require(!why.empty() && !image.pixels, "a refusal says why and gives no pixels");
        return 0;
    }
    require(parsed && image.pixels && image.width == whole.width && image.height == whole.height,
            "an image has the size of its header");
    require(image.rowStride == (uint64_t(image.width) * 3 + 3) / 4 * 4, "rows are padded to 4 bytes");
    // Touches the last byte, so that AddressSanitizer sees a buffer shorter than the image.
    volatile uint8_t last = image.pixels[image.rowStride * image.height - 1];
    (void)last;
    return 0;
}
