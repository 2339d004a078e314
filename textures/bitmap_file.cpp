// The file side of the bitmap reader: finds and opens the file, and supplies its bytes to the
// reader that also reads bitmaps from memory.
#include "textures/bitmap_file.h"

#include "platform/files.h"
#include "platform/platform.h"

namespace {

const char* const MESSAGE_NOT_FOUND = "Can't Find Bitmap";
const char* const MESSAGE_BAD_FILE = "Incorrect texture type";
const char* const MESSAGE_NO_MEMORY = "Out of Memory";

bool readFromFile(const void* file, uint64_t offset, uint8_t* out, uint64_t count) {
    return readFileAt(*static_cast<const OpenFile*>(file), offset, out, count);
}

RgbImage fail(const char* message, const std::string& detail, const std::string& path = std::string()) {
    showError(message, detail, path);
    return RgbImage();
}

// Reads `name` in `directory` (null: the working directory), which messages call `path`.
RgbImage readBitmapFile(const OpenFile* directory, const std::string& name, const std::string& path,
                        uint32_t largestSide) {
    std::string why;
    const OpenFile file = openRegularFile(directory, name, why);
    if (!file) return fail(MESSAGE_NOT_FOUND, why, path);
    RgbImage image;
    switch (readBitmap(BitmapSource{file.size, readFromFile, &file}, largestSide, image, why)) {
    case BitmapResult::Ok:
        return image;
    case BitmapResult::OutOfMemory:
        return fail(MESSAGE_NO_MEMORY, why, path);
    default:
        return fail(MESSAGE_BAD_FILE, why, path);
    }
}

}  // namespace

RgbImage loadBitmapFile(const std::string& path, uint32_t largestSide) {
    return readBitmapFile(nullptr, path, path, largestSide);
}

RgbImage loadBitmap(const char* fileName, uint32_t largestSide) {
    std::string directoryPath;
    std::string why;
    const OpenFile directory = openExecutableDirectory(directoryPath, why);
    if (!directory) return fail(MESSAGE_NOT_FOUND, "cannot find the program's directory: " + why);
    return readBitmapFile(&directory, fileName, directoryPath + fileName, largestSide);
}
