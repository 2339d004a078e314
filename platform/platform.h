// The services that differ from one system to another: the standard streams at start and telling
// the user about a failure; platform/files.h holds the files.
#pragma once

#include <cstdarg>
#include <string>

// Makes sure that descriptors 0, 1 and 2 are open, opening /dev/null on each that is closed (a
// parent may start the program so), so that nothing written to standard output or error lands in a
// file or a connection that the program opens later; and that a write to a pipe whose reader has
// gone fails quietly rather than ending the program. Called before anything else. Returns false,
// having said why on standard error where it can, when /dev/null cannot be opened.
bool openStandardStreams();

// Tells the user that start-up failed. `text` is the message as the user knows it
// ("Can't Find Bitmap"); `detail`, when not empty, says what was tried and why it failed; `path`,
// when not empty, is the file that the detail is about, shown before it ("PATH: DETAIL").
// Writes one line to standard error, then shows a modal box titled "Error" with the text, the
// detail beneath it and an OK button, owned by no window, on the display that the toolkit opens,
// and returns only when the user presses OK, Return or Escape, or closes the box. Where the box
// cannot be shown, a second line on standard error says why.
void showError(const char* text, const std::string& detail = std::string(), const std::string& path = std::string());

// The detail as standard error shows it: "PATH: DETAIL", or the one that is not empty.
inline std::string pathAndDetail(const std::string& path, const std::string& detail) {
    return path.empty() ? detail : detail.empty() ? path : path + ": " + detail;
}

// Notes what the toolkit makes of the arguments before it takes its own from them: the display
// that its window opens on (the last `-display NAME`, else $DISPLAY's), where the boxes open too.
void noteToolkitArguments(int argc, char** argv);

// That display's name, or empty for $DISPLAY's.
const char* toolkitDisplayName();

// The toolkit's fatal errors (no GLX, no suitable visual, a window that cannot be made) end the
// program here, as glutInitErrorFunc hands them over: with a box through showError where the display
// opens, else with the toolkit's own line on standard error; then status 1.
[[noreturn]] void endOnToolkitError(const char* format, va_list arguments);
