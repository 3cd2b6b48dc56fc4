// The bus-error handler that guards mapped files leaves every SIGBUS that is not a fault in one
// of them as it found it. Each case runs in a process of its own, started by fork and exec,
// since the handler is installed once in a process, at its first mapped file, and an ignored
// signal is handed down across an exec.

#include "platform/imagelib/files/sourcefile.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gb;

namespace {

volatile sig_atomic_t gCaught = 0;

void plainHandler(int)
{
    gCaught = 1;
}

void infoHandler(int, siginfo_t *info, void *)
{
    gCaught = info->si_code == SI_USER && info->si_pid == ::getpid() ? 2 : 3;
}

// A file of two pages, mapped and read as the readers map a source file.
bool readMappedFile(const QString &dir)
{
    const QString path = dir + "/mapped.bin";
    if (!gbtest::writeFile(path, QByteArray(8192, '\x5a')))
        return false;
    const std::shared_ptr<const FileBytes> bytes = FileBytes::of(SourceFile(QFile::encodeName(path).constData()), FileBytes::Hold::Map);
    return bytes && bytes->mapped() && bytes->data()[4096] == 0x5a;
}

// A fault in a mapping of the program's own, not a source file's: a page past the end of a
// file that was cut under it.
void faultOutsideOurMappings(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir + "/other.bin");
    gbtest::writeFile(QFile::decodeName(path), QByteArray(8192, '\x5a'));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    auto *map = static_cast<volatile const char *>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
    (void)!::ftruncate(fd, 0);
    (void)map[4096];
}

} // namespace

// Run by SourceFile.SignalsNotOursGoWhereTheyWentBefore in a process of its own; its exit code
// says what it saw, a signal that ends it what the signal did.
TEST(SourceFileBusChild, SignalAfterAMappedRead)
{
    const char *mode = std::getenv("GB_BUS_CHILD");
    if (!mode)
        GTEST_SKIP() << "run by SourceFile.SignalsNotOursGoWhereTheyWentBefore";
    const std::string m = mode;
    struct sigaction caller = {};
    sigemptyset(&caller.sa_mask);
    if (m == "plain") {
        caller.sa_handler = plainHandler;
        sigaction(SIGBUS, &caller, nullptr);
    } else if (m == "info") {
        caller.sa_sigaction = infoHandler;
        caller.sa_flags = SA_SIGINFO;
        sigaction(SIGBUS, &caller, nullptr);
    }
    const QString dir = gbtest::makeTempDir();
    if (!readMappedFile(dir))
        std::_Exit(10);
    if (m == "fault")
        faultOutsideOurMappings(dir);
    else
        ::kill(::getpid(), SIGBUS);
    std::_Exit(m == "plain" ? (gCaught == 1 ? 0 : 11) : m == "info" ? (gCaught == 2 ? 0 : 12) : 0);
}

TEST(SourceFile, SignalsNotOursGoWhereTheyWentBefore)
{
    struct Case
    {
        const char *mode;
        bool ignoredByTheParent;
        int status; // the exit code, or minus the signal that ended the child
    };
    const Case cases[] = {
        {"ignored", true, 0},          // kill -BUS is dropped, before and after
        {"plain", false, 0},           // the caller's handler is called
        {"info", false, 0},            // and one that takes the signal's details, with them
        {"default", false, -SIGBUS},   // no handler: the default action ends the program
        {"fault", false, -SIGBUS},     // a fault that is not ours, likewise
        {"fault", true, -SIGBUS},      // which the kernel would not let be ignored either
    };
    for (const Case &c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            if (c.ignoredByTheParent)
                ::signal(SIGBUS, SIG_IGN);
            ::setenv("GB_BUS_CHILD", c.mode, 1);
            // The checkers' builds would put a handler of their own before ours.
            for (const char *checker : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
                const char *options = std::getenv(checker);
                ::setenv(checker, (std::string(options ? options : "") + ":handle_sigbus=0").c_str(), 1);
            }
            ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=SourceFileBusChild.SignalAfterAMappedRead",
                    nullptr);
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        EXPECT_EQ(ended, c.status) << c.mode << (c.ignoredByTheParent ? ", ignored by the parent" : "");
    }
}

// The holes of a file are found as it is opened, and its bytes keep them, read whole or
// mapped, for the readers that are handed bytes alone: from any byte of the file, or of a
// part of it, where the next data and the next hole begin, and where the hole that ends it
// begins. A caller's own copy of the bytes knows of none.
TEST(SourceFile, TheHolesFoundAtTheOpenGoWithItsBytes)
{
    constexpr uint64_t kPage = 4096, kHole = uint64_t(1) << 20, kSize = uint64_t(4) << 20;
    constexpr uint64_t kData = kPage + kHole, kTail = kData + kPage; // the data after the hole, the hole that ends it
    const QByteArray path = QFile::encodeName(gbtest::makeTempDir() + "/holes.bin");
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray a(int(kPage), 'a'), b(int(kPage), 'b');
    ASSERT_EQ(::pwrite(fd, a.constData(), kPage, 0), ssize_t(kPage));
    ASSERT_EQ(::pwrite(fd, b.constData(), kPage, off_t(kData)), ssize_t(kPage));
    ASSERT_EQ(::ftruncate(fd, off_t(kSize)), 0);
    ::close(fd);
    const SourceFile file(path.constData());
    if (file.holes().none())
        GTEST_SKIP() << "the file system here keeps no holes";

    struct Facts
    {
        uint64_t at, dataFrom, holeFrom;
    };
    const auto expectFacts = [](const FileHoles &holes, std::initializer_list<Facts> facts) {
        for (const Facts &f : facts) {
            EXPECT_EQ(holes.dataFrom(f.at), f.dataFrom) << f.at;
            EXPECT_EQ(holes.holeFrom(f.at), f.holeFrom) << f.at;
        }
    };
    const auto expectWholeFile = [&](const FileHoles &holes) {
        EXPECT_EQ(holes.size(), kSize);
        EXPECT_EQ(holes.dataEnd(), kTail);
        expectFacts(holes, {{0, 0, kPage}, {kPage - 1, kPage - 1, kPage}, {kPage, kData, kPage}, {kData - 1, kData, kData - 1},
                            {kData, kData, kTail}, {kTail, kSize, kTail}, {kSize - 1, kSize, kSize - 1}});
    };
    expectWholeFile(file.holes());
    EXPECT_EQ(file.dataEnd(), kTail);

    for (FileBytes::Hold hold : {FileBytes::Hold::ReadOrMap, FileBytes::Hold::Map}) {
        const std::shared_ptr<const FileBytes> bytes = FileBytes::of(SourceFile(path.constData()), hold);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->mapped(), hold == FileBytes::Hold::Map);
        expectWholeFile(holesOf(bytes->data(), bytes->size()));
        // From the middle of the first hole to the end of the data after it.
        const FileHoles part = holesOf(bytes->data() + kPage + 100, size_t(kTail - kPage - 100));
        EXPECT_EQ(part.dataEnd(), part.size());
        expectFacts(part, {{0, kHole - 100, 0}, {kHole - 100, kHole - 100, part.size()}});

        const std::vector<uint8_t> copy(bytes->data(), bytes->data() + bytes->size());
        const FileHoles none = holesOf(copy.data(), copy.size());
        EXPECT_TRUE(none.none());
        expectFacts(none, {{kPage, kPage, kSize}});
        EXPECT_EQ(none.dataEnd(), kSize);
    }
}

// A mapping shows the bytes its file has now, so the bytes its reader took are known only
// where the file's times stood still while it read: any change of them asks for a read again,
// whatever the file holds at the end, even where a writer put back the bytes and the
// modification time it found (the change time still moved); a cut refuses the file as before.
// The hole is passed in one step: it is far larger than a test could walk.
TEST(SourceFile, AMappingWhoseFileChangedWhileItIsReadIsReadAgain)
{
    const QByteArray path = QFile::encodeName(gbtest::makeTempDir() + "/mapped.bin");
    constexpr uint64_t kPage = 4096, kData = uint64_t(50) << 30; // where the data after the hole lies
    const QByteArray head(int(kPage), 'h'), tail(int(kPage), 't');
    const auto writeAt = [&](const QByteArray &bytes, uint64_t at) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(at)), bytes.size());
        ::close(fd);
    };
    // Written, and its modification time moved on a second, as a write in the same tick of the
    // file system's clock might not.
    const auto write = [&](const QByteArray &bytes, uint64_t at) {
        writeAt(bytes, at);
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        ::clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec += 1;
        EXPECT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    struct Case
    {
        const char *what;
        std::function<void()> change;
        bool cut; // refused, and no read again asked
    };
    const Case cases[] = {
        {"touched", [&] { write(QByteArray(), 0); }, false},
        {"the same bytes written again", [&] { write(head, 0); }, false},
        {"other bytes of the same length", [&] { write(QByteArray(16, 'x'), 100); }, false},
        {"other bytes written and the first put back, with the modification time", [&] {
             struct stat before;
             ASSERT_EQ(::stat(path.constData(), &before), 0);
             writeAt(QByteArray(16, 'x'), 100);
             writeAt(head, 0);
             const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             EXPECT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
         }, false},
        {"its hole filled", [&] { write(QByteArray(int(kPage), '\0'), kData / 2); }, false},
        {"a hole made", [&] {
             const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
             EXPECT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(kPage)), 0);
             ::close(fd);
             write(QByteArray(), 0);
         }, false},
        {"cut", [&] { ASSERT_EQ(::truncate(path.constData(), off_t(kPage)), 0); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path.constData());
        write(head, 0);
        write(tail, kData);
        if (SourceFile(path.constData()).holes().none())
            GTEST_SKIP() << "the file system here keeps no holes";
        const std::shared_ptr<const FileBytes> bytes = FileBytes::of(SourceFile(path.constData()), FileBytes::Hold::Map);
        ASSERT_TRUE(bytes && bytes->mapped());
        bool changed = true;
        EXPECT_TRUE(bytes->intact(changed));
        EXPECT_FALSE(changed);
        c.change();
        EXPECT_FALSE(bytes->intact(changed));
        EXPECT_EQ(changed, !c.cut);
    }
}
