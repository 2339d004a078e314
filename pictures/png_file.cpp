// libpng's simplified interface: it reports every failure through the png_image instead of a
// long jump, so nothing is left half done.
#include "pictures/png_file.h"

#include <png.h>

#include <utility>

namespace {

png_uint_32 formatFor(int channels) { return channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB; }

}  // namespace

bool writePng(const std::string& path, const Picture& picture, std::string& why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = formatFor(picture.channels);
    // Counted in components, which are bytes here; a positive stride means the top row comes
    // first, as in Picture.
    const png_int_32 stride = picture.width * picture.channels;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), stride, nullptr)) {
        why = path + ": " + image.message;
        return false;
    }
    return true;
}

bool readPng(const std::string& path, int channels, Picture& picture, std::string& why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        why = path + ": " + image.message;
        return false;
    }
    // Only the header has been read, so the limit bounds the buffer before it is allocated: at
    // most 8192 x 8192 x 4 = 268,435,456 bytes. Leaving before the finishing read means freeing
    // libpng's state here.
    if (image.width > MAX_PNG_SIDE || image.height > MAX_PNG_SIDE) {
        png_image_free(&image);
        why = path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
              " pixels, more than this reader takes";
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which works from it, and before the finishing read, which
    // converts to it.
    image.format = formatFor(channels);
    Picture result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.channels = channels;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    // The stride of 0 means tightly packed rows. With no background given, a transparent file read
    // as RGB is blended onto the buffer's zeros, that is, onto black.
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
        why = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // The caller's picture changes only on success.
    picture = std::move(result);
    return true;
}
