// Telling the user about a failure, which differs from one system to another (as do the files, in
// platform/files.h).
#pragma once

#include <string>

// Tells the user that start-up failed. `text` is the message as the user knows it
// ("Can't Find Bitmap"); `detail`, when not empty, says what was tried and why it failed.
// Writes one line to standard error; when an X display can be opened it also shows a modal box
// titled "Error" with the text, the detail beneath it and an OK button, owned by no window, and
// returns only when the user presses OK, Return or Escape, or closes the box.
void showError(const char* text, const std::string& detail = std::string());
