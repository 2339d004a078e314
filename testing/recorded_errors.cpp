/*
 * Keeps reported errors in one list for the whole process; it shrinks only when a caller clears it
 * through the returned reference.
 */
#include "testing/recorded_errors.h"

#include "platform/platform.h"

std::vector<RecordedError>& recordedErrors() {
    static std::vector<RecordedError> errors;
    return errors;
}

std::vector<std::string> recordedTexts() {
    std::vector<std::string> texts;
    for (const RecordedError& error : recordedErrors()) texts.push_back(error.text);
    return texts;
}

void showError(const char* text, const std::string& detail, const std::string& path) {
    recordedErrors().push_back({text, detail, path});
}
