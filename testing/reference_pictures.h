// The committed pictures that the offscreen renderer's must match, and how closely. Compiled into
// each test program that draws them, whichever GL it links: ES 1.1, or the ES 1.1 layer on ES 2.0.
#pragma once

#include "pictures/picture.h"

#include <functional>
#include <string>
#include <vector>

// How far a picture may stray from its reference. Another Mesa may round its filtering a little
// differently (the tolerance a channel), and rasterise a few edge pixels the other way (at most one
// pixel in PIXEL_ALLOWANCE beyond the tolerance).
const int CHANNEL_TOLERANCE = 8;
const size_t PIXEL_ALLOWANCE = 500;

struct Difference {
    bool sameShape = false;
    size_t pixelsOff = 0;  // pixels with a channel beyond the tolerance
    int largest = 0;       // the largest difference of a channel
    Picture map;           // those pixels white, the others black
};

Difference compare(const Picture& actual, const Picture& expected);
bool closeEnough(const Difference& difference);

// A file of the source tree.
std::string sourcePath(const std::string& relative);

struct Reference {
    std::string name;
    std::function<Picture()> render;
    std::string path;  // in the source tree
};

// The contact sheet, then the icon at every size.
std::vector<Reference> references();

// Draws each reference and adds a test failure for each that is not close enough, leaving the
// picture drawn and the map of its differing pixels in the test's directory.
void checkAgainstReferences();
