// Tests link this showError instead of the message box: it keeps what would have been shown.
#pragma once

#include <string>
#include <vector>

struct RecordedError {
    std::string text;
    std::string detail;
    std::string path;  // the file it is about, apart from the detail
};

// Everything shown since the last clear, oldest first.
std::vector<RecordedError>& recordedErrors();
// Only the texts, the way a user reads the boxes one after the other.
std::vector<std::string> recordedTexts();
