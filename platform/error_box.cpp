// showError for X11 systems: a line on standard error, then a small modal box, so that a failure
// at start-up is seen by someone who started the program from a desktop. The box is a program of
// its own, corvalune-error-box beside the executable, started on the display that the toolkit
// opened and waited for: its toolkit's libraries (GTK and all it loads) are then loaded by a start
// that shows a box, and by no other. It starts clean of the signals its launcher left to the
// program, so that it goes with the program (see corvalune-error-box).
#include "platform/platform.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const BOX_PROGRAM = "corvalune-error-box";

// The message is on standard error already: a line saying why no box shows it.
void sayNoBox(const std::string& why) {
    std::fprintf(stderr, "corvalune: no error box: %s\n", why.c_str());
    std::fflush(stderr);
}

}  // namespace

void showError(const char* text, const std::string& detail, const std::string& path) {
    const std::string shown = pathAndDetail(path, detail);
    if (shown.empty()) {
        std::fprintf(stderr, "Error: %s\n", text);
    } else {
        std::fprintf(stderr, "Error: %s (%s)\n", text, shown.c_str());
    }
    std::fflush(stderr);

    // The display of the toolkit's window: the one -display named, else $DISPLAY's (empty).
    const char* displayName = toolkitDisplayName();

    // Found as the bitmap is, whatever the length of the path: started in the directory itself.
    std::string directoryPath, why;
    OpenFile directory = openExecutableDirectory(directoryPath, why);
    if (!directory) return sayNoBox(why);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, directory.descriptor);
    const std::string program = std::string("./") + BOX_PROGRAM;
    const std::string parent = std::to_string(getpid());
    // The path and the reason apart, as either may hold ": ".
    const char* const arguments[] = {BOX_PROGRAM,  parent.c_str(), displayName, text,
                                     path.c_str(), detail.c_str(), nullptr};
    // No signal blocked and none ignored: a launcher that blocked or ignored SIGTERM would keep the
    // box from going with the program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Where the launcher ignores SIGCHLD the box would be reaped unseen, leaving nothing to wait for.
    struct sigaction childEnds = {}, launchers = {};
    childEnds.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &childEnds, &launchers);
    pid_t box = 0;
    const int failed =
        posix_spawn(&box, program.c_str(), &actions, &attributes, const_cast<char* const*>(arguments), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    directory = OpenFile();  // closed before the wait
    int status = 0;
    int waited = 0;
    while (failed == 0 && (waited = waitpid(box, &status, 0)) < 0 && errno == EINTR) {
    }
    const int waitError = errno;
    sigaction(SIGCHLD, &launchers, nullptr);
    if (failed != 0) return sayNoBox(directoryPath + BOX_PROGRAM + ": " + std::strerror(failed));
    if (waited < 0) return sayNoBox(std::string("waiting for ") + BOX_PROGRAM + ": " + std::strerror(waitError));
    // A box that ends with a status of its own has said why on standard error itself.
    if (WIFSIGNALED(status)) sayNoBox(std::string(BOX_PROGRAM) + " ended by " + strsignal(WTERMSIG(status)));
}
