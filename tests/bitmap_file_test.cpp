// What only a file has: a name that is missing or is no regular file, the directory of the
// executable, a file that shrinks or changes its kind while the program holds it, and the file
// closed again. The bytes of files are read in bitmap_reader_test.cpp,
// through the file reader and from memory alike.
#include "textures/bitmap_file.h"

#include "platform/files.h"
#include "testing/fixtures.h"
#include "testing/recorded_errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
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

// Long enough for any loaded machine; what does not finish by then hangs.
const auto HANG_TIMEOUT = std::chrono::seconds(20);

// Runs `work` on a thread of its own and waits for it to finish. Where it has not finished within
// HANG_TIMEOUT, calls `release`, which lets it go, and returns false.
bool finishes(const std::function<void()>& work, const std::function<void()>& release) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] {
        work();
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    const bool finished = changed.wait_for(lock, HANG_TIMEOUT, [&] { return done; });
    if (!finished) {
        release();
        // Nothing else can end the thread that uses this frame's variables.
        if (!changed.wait_for(lock, HANG_TIMEOUT, [&] { return done; })) std::abort();
    }
    lock.unlock();
    worker.join();
    return finished;
}

}  // namespace

TEST(BitmapFile, CannotFindWhatIsNotAFile) {
    const std::string dir = scratchDirectory();
    struct Case {
        std::string path;
        std::function<void(const std::string&)> make;
        const char* detail;
    };
    const Case cases[] = {
        {dir + "/no-such.bmp", [](const std::string&) {}, "No such file or directory"},
        {dir + "/a-directory.bmp", [](const std::string& path) { std::filesystem::create_directory(path); },
         "is a directory"},
        // Opening it for reading would wait for a writer for ever.
        {dir + "/a-fifo.bmp", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "not a regular file"},
        {dir + "/a-socket.bmp", [](const std::string& path) { makeSocketFile(path); }, "not a regular file"},
        {"/dev/null", [](const std::string&) {}, "not a regular file"},
    };
    for (const Case& c : cases) {
        c.make(c.path);
        recordedErrors().clear();
        const int filesBefore = openFileCount();
        EXPECT_FALSE(loadBitmapFile(c.path).pixels) << c.path;
        EXPECT_EQ(openFileCount(), filesBefore) << c.path << " left open";
        ASSERT_EQ(recordedTexts(), std::vector<std::string>{"Can't Find Bitmap"}) << c.path;
        EXPECT_EQ(recordedErrors()[0].path, c.path);
        EXPECT_EQ(recordedErrors()[0].detail, c.detail);
    }
}

TEST(BitmapFile, LooksBesideTheExecutable) {
    recordedErrors().clear();
    EXPECT_FALSE(loadBitmap("no-such-file-beside-the-tests.bmp").pixels);
    ASSERT_EQ(recordedErrors().size(), 1u);
    std::string expectedPath =
        std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/no-such-file-beside-the-tests.bmp";
    EXPECT_EQ(recordedErrors()[0].path, expectedPath);
    EXPECT_EQ(recordedErrors()[0].detail, "No such file or directory");
}

// As the package installs it: the bitmap beside the program a link to the picture elsewhere.
TEST(BitmapFile, ReadsThroughASymbolicLink) {
    const std::string picture =
        writeScratchFile("linked-picture.bmp", makeBitmap24(2, 1, [](uint32_t, uint32_t) { return 0x102030u; }));
    const std::string link = scratchDirectory() + "/linked.bmp";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(picture, link);
    recordedErrors().clear();
    EXPECT_TRUE(loadBitmapFile(link).pixels);
    EXPECT_TRUE(recordedErrors().empty());
}

// Installed as a package lays it out: the program in lib beside its bitmap, a link to it in bin. The
// link that names the executable (/proc/self/exe) is read where it can be; where it cannot (no
// /proc, a path too long) or names something else (the dynamic loader), the name the program was
// started by is followed through its links, as many as the system follows in one lookup.
TEST(BitmapFile, FindsTheExecutablesDirectoryWithOrWithoutProc) {
    const std::string dir = scratchDirectory() + "/installed";
    std::filesystem::create_directories(dir + "/lib");
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/alias");
    writeScratchFile("installed/lib/corvalune", {});
    writeScratchFile("installed/lib/zeus.bmp", {});
    std::filesystem::create_symlink("../lib/corvalune", dir + "/bin/corvalune");
    std::filesystem::create_symlink("looped", dir + "/bin/looped");
    std::filesystem::create_symlink(dir + "/lib/corvalune", dir + "/exe");
    // An absolute target, then a relative one from where that leads.
    std::filesystem::create_symlink(dir + "/bin/corvalune", dir + "/alias/corvalune");
    // chain-N is N links from the program.
    const int mostLinks = 40;
    std::filesystem::create_symlink("../lib/corvalune", dir + "/bin/chain-1");
    for (int n = 2; n <= mostLinks + 1; ++n) {
        std::filesystem::create_symlink("chain-" + std::to_string(n - 1), dir + "/bin/chain-" + std::to_string(n));
    }
    const std::string here = std::filesystem::current_path().string() + "/";
    const std::string relative = std::filesystem::relative(dir, here).string();
    const std::string noLink = dir + "/no-proc/self/exe";
    const std::string noLinkWhy = noLink + ": No such file or directory; ";
    const std::string chainEnd = dir + "/bin/chain-" + std::to_string(mostLinks);
    const std::string chainPast = dir + "/bin/chain-" + std::to_string(mostLinks + 1);
    struct Case {
        std::string link;     // empty: none to read
        std::string started;  // empty: the system does not tell
        std::string path;     // empty: none found
        std::string why;
    };
    const Case cases[] = {
        {dir + "/exe", "", dir + "/lib/", ""},
        {noLink, dir + "/bin/corvalune", dir + "/bin/../lib/", ""},
        {"", dir + "/bin/corvalune", dir + "/bin/../lib/", ""},
        {noLink, "./" + relative + "/bin/corvalune", here + relative + "/bin/../lib/", ""},
        {noLink, dir + "/alias/corvalune", dir + "/bin/../lib/", ""},
        {noLink, chainEnd, dir + "/bin/../lib/", ""},
        {noLink, "", "", noLinkWhy + "the system does not say how the program was started"},
        {noLink, dir + "/bin/gone", "", noLinkWhy + dir + "/bin/gone: No such file or directory"},
        {noLink, dir + "/bin/looped", "", noLinkWhy + dir + "/bin/looped: Too many levels of symbolic links"},
        {noLink, chainPast, "", noLinkWhy + chainPast + ": Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        const int filesBefore = openFileCount();
        std::string path, why;
        const OpenFile directory = openExecutableDirectoryFrom(
            c.link.empty() ? nullptr : c.link.c_str(), c.started.empty() ? nullptr : c.started.c_str(), path, why);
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

// A file that has shrunk since it was opened (another program writing it anew) ends the read
// with a failure, however far short of the count it ends.
TEST(BitmapFile, ReadingAFileThatShrankFails) {
    const std::vector<uint8_t> bytes(1000, 7);
    const std::string path = writeScratchFile("shrinking.bmp", bytes);
    struct Case {
        uint64_t size;  // after the open
        uint64_t offset;
    };
    const Case cases[] = {{500, 0}, {0, 0}, {999, 990}};
    for (const Case& c : cases) {
        std::string why;
        const OpenFile file = openRegularFile(nullptr, path, why);
        ASSERT_TRUE(file) << why;
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        std::vector<uint8_t> out(bytes.size());
        bool read = true;
        const bool finished = finishes([&] { read = readFileAt(file, c.offset, out.data(), file.size - c.offset); },
                                       // Grown again, it has the bytes that the read waits for.
                                       [&] { ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size())), 0); });
        EXPECT_TRUE(finished) << "the read of a file shrunk to " << c.size << " bytes hangs";
        EXPECT_FALSE(read) << "shrunk to " << c.size << " bytes";
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size())), 0);
    }
}

// What was put under the name between the look at it and the open (a FIFO, a directory, a
// device) is refused once open, and the open waits for no writer.
TEST(BitmapFile, RefusesWhatTookTheNameAfterTheLook) {
    const std::string dir = scratchDirectory() + "/replaced";
    std::filesystem::create_directories(dir + "/a-directory");
    ASSERT_EQ(mkfifo((dir + "/a-fifo").c_str(), 0600), 0);
    writeScratchFile("replaced/a-file", std::vector<uint8_t>(10));
    struct Case {
        std::string path;
        const char* why;  // empty: opened
    };
    const Case cases[] = {
        {dir + "/a-fifo", "not a regular file"},
        {dir + "/a-directory", "is a directory"},
        {"/dev/null", "not a regular file"},
        {dir + "/a-file", ""},
    };
    for (const Case& c : cases) {
        const int filesBefore = openFileCount();
        std::string why;
        bool opened = false;
        uint64_t size = 0;
        const bool finished = finishes(
            [&] {
                const OpenFile file = openFileLookedAt(nullptr, c.path, why);
                opened = static_cast<bool>(file);
                size = file.size;
            },
            // A writer lets an open that waits for one go.
            [&] { close(open(c.path.c_str(), O_WRONLY | O_NONBLOCK)); });
        EXPECT_TRUE(finished) << "opening " << c.path << " waits";
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(opened, !*c.why) << c.path;
        if (opened) {
            EXPECT_EQ(size, 10u) << c.path;
        }
        EXPECT_EQ(openFileCount(), filesBefore) << c.path << " left open";
    }
}
