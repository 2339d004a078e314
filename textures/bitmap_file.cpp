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

// Reads `name` in `directory` (null: the working directory) into `image`; else returns the message
// and sets `why`. The file is closed on return, before any box tells of it.
const char* readBitmapFile(const OpenFile* directory, const std::string& name, uint32_t largestSide, RgbImage& image,
                           std::string& why) {
    const OpenFile file = openRegularFile(directory, name, why);
    if (!file) return MESSAGE_NOT_FOUND;
    switch (readBitmap(BitmapSource{file.size, readFromFile, &file}, largestSide, image, why)) {
    case BitmapResult::Ok:
        return nullptr;
    case BitmapResult::OutOfMemory:
        return MESSAGE_NO_MEMORY;
    default:
        return MESSAGE_BAD_FILE;
    }
}

}  // namespace

RgbImage loadBitmapFile(const std::string& path, uint32_t largestSide) {
    RgbImage image;
    std::string why;
    const char* message = readBitmapFile(nullptr, path, largestSide, image, why);
    if (message) return fail(message, why, path);
    return image;
}

RgbImage loadBitmap(const char* fileName, uint32_t largestSide) {
    std::string directoryPath;
    std::string why;
    RgbImage image;
    const char* message = nullptr;
    {
        const OpenFile directory = openExecutableDirectory(directoryPath, why);
        if (!directory) return fail(MESSAGE_NOT_FOUND, "cannot find the program's directory: " + why);
        message = readBitmapFile(&directory, fileName, largestSide, image, why);
    }  // the directory closed before any box tells of it
    if (message) return fail(message, why, directoryPath + fileName);
    return image;
}
