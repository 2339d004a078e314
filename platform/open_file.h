// What an open file is on Linux, for the platform code alone.
#pragma once

#include "platform/files.h"

struct OpenFile {
    int descriptor;
    uint64_t size;  // of a regular file, when it was opened
};
