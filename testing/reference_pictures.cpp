/*
 * Renders each reference picture anew and compares it, channel by channel, with the PNG kept in
 * the source tree. checkAgainstReferences walks the list from references(), passes each pair
 * through compare and lets closeEnough judge the result. What fails is written out under the
 * reference's name in the current directory.
 */
#include "testing/reference_pictures.h"

#include "pictures/png_file.h"
#include "pictures/offscreen_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

Difference compare(const Picture& actual, const Picture& expected) {
    Difference difference;
    difference.sameShape =
        actual.width == expected.width && actual.height == expected.height && actual.channels == expected.channels;
    // Stops before any pixel is read, since the loops index both pictures by the size of the
    // first; the map stays empty.
    if (!difference.sameShape) return difference;
    const uint8_t black[3] = {0, 0, 0};
    difference.map = makePicture(actual.width, actual.height, 3, black);
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const uint8_t* a = pixelAt(actual, x, y);
            const uint8_t* e = pixelAt(expected, x, y);
            bool off = false;
            for (int c = 0; c < actual.channels; ++c) {
                const int by = std::abs(a[c] - e[c]);
                difference.largest = std::max(difference.largest, by);
                // A difference of 8 passes and 9 marks the pixel; in four-channel pictures alpha
                // counts too.
                off = off || by > CHANNEL_TOLERANCE;
            }
            if (!off) continue;
            ++difference.pixelsOff;
            uint8_t* m = pixelAt(difference.map, x, y);
            m[0] = m[1] = m[2] = 255;
        }
    }
    return difference;
}

// A 100 x 100 picture may have 20 pixels off (20 * 500 = 10000) but not 21; one below 500 pixels
// may have none. The shape is tested first because an empty map would give 0 <= 0 and pass.
bool closeEnough(const Difference& difference) {
    return difference.sameShape &&
           difference.pixelsOff * PIXEL_ALLOWANCE <= difference.map.pixels.size() / difference.map.channels;
}

std::string sourcePath(const std::string& relative) { return std::string(CORVALUNE_SOURCE_DIR) + "/" + relative; }

std::vector<Reference> references() {
    std::vector<Reference> all = {
        {"contact_sheet", [] { return renderContactSheet(); }, "tests/reference/contact_sheet.png"},
    };
    for (int size : ICON_SIZES) {
        // Captures size by value, as the function is called after the loop has ended.
        all.push_back(
            {"icon-" + std::to_string(size), [size] { return renderIcon(size); }, "data/icons/" + iconPath(size)});
    }
    return all;
}

void checkAgainstReferences() {
    for (const Reference& reference : references()) {
        SCOPED_TRACE(reference.name);
        const Picture actual = reference.render();
        Picture expected;
        std::string why;
        // An unreadable reference ends the whole function here, whereas a mismatch below lets the
        // remaining pictures be checked.
        ASSERT_TRUE(readPng(sourcePath(reference.path), actual.channels, expected, why)) << why;
        const Difference difference = compare(actual, expected);
        if (closeEnough(difference)) continue;
        // Left in the test's directory, to be looked at beside the reference.
        const std::string here = std::filesystem::current_path().string() + "/" + reference.name;
        const std::string drawn = here + ".drawn.png";
        const std::string map = here + ".difference.png";
        writePng(drawn, actual, why);
        if (difference.sameShape) writePng(map, difference.map, why);
        ADD_FAILURE() << reference.path << ": " << actual.width << " x " << actual.height << " drawn against "
                      << expected.width << " x " << expected.height << ", " << difference.pixelsOff
                      << " pixels differ by more than " << CHANNEL_TOLERANCE << " (by up to " << difference.largest
                      << "); see " << drawn << " and " << map
                      << ". If the change is meant, renew the references with tools/renew-references.";
    }
}
