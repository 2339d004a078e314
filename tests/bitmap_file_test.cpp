// What only a file has: a name that is missing or is no regular file, the directory of the
// executable, and the file closed again. The bytes of files are read in bitmap_reader_test.cpp,
// through the file reader and from memory alike.
#include "textures/bitmap_file.h"

#include "platform/files.h"
#include "testing/fixtures.h"
#include "testing/recorded_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A Unix socket's name in the file system at `path` (it stays when the socket is closed).
void makeSocketFile(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socketFd, 0);
    EXPECT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(socketFd);
}

}  // namespace

TEST(BitmapFile, CannotFindWhatIsNotAFile) {
    const std::string dir = scratchDirectory();
    struct Case {
        std::string path;
        std::function<void(const std::string&)> make;
        const char* detail;  // after the path
    };
    const Case cases[] = {
        {dir + "/no-such.bmp", [](const std::string&) {}, ": No such file or directory"},
        {dir + "/a-directory.bmp", [](const std::string& path) { std::filesystem::create_directory(path); },
         ": is a directory"},
        // Opening it for reading would wait for a writer for ever.
        {dir + "/a-fifo.bmp", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         ": not a regular file"},
        {dir + "/a-socket.bmp", [](const std::string& path) { makeSocketFile(path); }, ": not a regular file"},
        {"/dev/null", [](const std::string&) {}, ": not a regular file"},
    };
    for (const Case& c : cases) {
        c.make(c.path);
        recordedErrors().clear();
        const int filesBefore = openFileCount();
        EXPECT_FALSE(loadBitmapFile(c.path).pixels) << c.path;
        EXPECT_EQ(openFileCount(), filesBefore) << c.path << " left open";
        ASSERT_EQ(recordedTexts(), std::vector<std::string>{"Can't Find Bitmap"}) << c.path;
        EXPECT_EQ(recordedErrors()[0].detail, c.path + c.detail);
    }
}

TEST(BitmapFile, LooksBesideTheExecutable) {
    recordedErrors().clear();
    EXPECT_FALSE(loadBitmap("no-such-file-beside-the-tests.bmp").pixels);
    ASSERT_EQ(recordedErrors().size(), 1u);
    std::string expectedPath =
        std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/no-such-file-beside-the-tests.bmp";
    EXPECT_EQ(recordedErrors()[0].detail, expectedPath + ": No such file or directory");
}

// Installed as a package lays it out: the program in lib beside its bitmap, a link to it in bin. The
// link that names the executable (/proc/self/exe) is read where it can be; where it cannot (no
// /proc, a path too long), the name the program was started by is followed through its links.
TEST(BitmapFile, FindsTheExecutablesDirectoryWithOrWithoutProc) {
    const std::string dir = scratchDirectory() + "/installed";
    std::filesystem::create_directories(dir + "/lib");
    std::filesystem::create_directories(dir + "/bin");
    writeScratchFile("installed/lib/corvalune", {});
    writeScratchFile("installed/lib/zeus.bmp", {});
    std::filesystem::create_symlink("../lib/corvalune", dir + "/bin/corvalune");
    std::filesystem::create_symlink("looped", dir + "/bin/looped");
    std::filesystem::create_symlink(dir + "/lib/corvalune", dir + "/exe");
    const std::string noLink = dir + "/no-proc/self/exe";
    const std::string noLinkWhy = noLink + ": No such file or directory";
    struct Case {
        std::string link;
        std::string started;  // empty: the system does not tell
        std::string path;     // empty: none found
        std::string why;
    };
    const Case cases[] = {
        {dir + "/exe", "", dir + "/lib/", ""},
        {noLink, dir + "/bin/corvalune", dir + "/bin/../lib/", ""},
        {noLink, "", "", noLinkWhy + ", and the system does not say how the program was started"},
        {noLink, dir + "/bin/gone", "", noLinkWhy + "; " + dir + "/bin/gone: No such file or directory"},
        {noLink, dir + "/bin/looped", "", noLinkWhy + "; " + dir + "/bin/looped: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        const int filesBefore = openFileCount();
        std::string path, why;
        const OpenFile directory =
            openExecutableDirectoryFrom(c.link.c_str(), c.started.empty() ? nullptr : c.started.c_str(), path, why);
        const std::string what = c.link + " then " + c.started;
        if (c.path.empty()) {
            EXPECT_FALSE(directory) << what;
            EXPECT_EQ(why, c.why) << what;
            EXPECT_EQ(openFileCount(), filesBefore) << what << " left open";
            continue;
        }
        ASSERT_TRUE(directory) << what << ": " << why;
        EXPECT_EQ(path, c.path) << what;
        EXPECT_TRUE(openRegularFile(&directory, "zeus.bmp", why)) << what << ": not lib: " << why;
    }
}
