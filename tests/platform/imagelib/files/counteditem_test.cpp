// A file found changed since its item's count is counted again and read under the new count:
// the room follows it, waiting for it as any item does, and a file that cannot be counted again,
// changes again meanwhile, or is found changed once its decode is under way is refused. The
// count here is the test's own, so that what is asked and what is held are known to the byte.

#include "platform/imagelib/files/counteditem.h"

#include "support/memorylimit.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace gb;

namespace {

MemoryAdmission &admission()
{
    return MemoryAdmission::instance();
}

// Another program's hand on the file: its modification time moved on a second, nothing else.
void touch(const QByteArray &path)
{
    struct stat st;
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    st.st_mtim.tv_sec += 1;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
}

// Another file renamed over it.
void replace(const QByteArray &path, const QByteArray &bytes)
{
    const QString other = QFile::decodeName(path) + ".new";
    ASSERT_TRUE(gbtest::writeFile(other, bytes));
    ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), path.constData()), 0);
}

FileIdentity identityOf(const QByteArray &path)
{
    return SourceFile(path.constData()).identity(path.constData());
}

// A count of `bytes` made from the file at path as it is now (after whileCounting, another
// program's change in between), and how often it was made.
struct Count
{
    Count(QByteArray p, size_t b) : path(std::move(p)), bytes(b) {}
    QByteArray path;
    size_t bytes = 0;
    int made = 0;
    std::function<void()> whileCounting;
    MemoryCost operator()()
    {
        ++made;
        if (whileCounting)
            whileCounting();
        MemoryCost cost(bytes);
        cost.counted = identityOf(path);
        return cost;
    }
};

struct Opened
{
    bool ok = false, notCounted = false, tooLarge = false;
};

Opened open(const QByteArray &path)
{
    const SourceFile file(path.constData());
    return {file.ok(), file.notCounted(), file.countedTooLarge()};
}

} // namespace

TEST(CountedItem, AChangedFileIsCountedAgainAndReadUnderItsNewCount)
{
    const QByteArray path = QFile::encodeName(gbtest::makeTempDir() + "/photo.jpg");
    const QByteArray other = QFile::encodeName(gbtest::makeTempDir() + "/other.jpg");
    ASSERT_TRUE(gbtest::writeFile(other, "other"));
    constexpr size_t kRoom = 1000, kFar = size_t(1) << 50;
    struct Case
    {
        const char *what;
        std::function<void()> change;
        size_t recount; // what the file counts as now
        bool drawnFirst; // the decode holds room drawn when it opens the file
        bool ok, notCounted, tooLarge;
        size_t held; // by the item once its file is open
        int counts; // how often it is counted again
    };
    const Case cases[] = {
        {"unchanged", [] {}, 5000, false, true, false, false, kRoom, 0},
        {"touched, counted within its room", [&] { touch(path); }, 100, false, true, false, false, kRoom, 1},
        {"replaced by a larger one", [&] { replace(path, "larger"); }, 5000, false, true, false, false, 5000, 1},
        {"replaced by one too large even alone", [&] { replace(path, "huge"); }, kFar, false, false, false, true, kRoom, 1},
        {"replaced once its decode is under way", [&] { replace(path, "late"); }, 5000, true, false, true, false, kRoom, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(gbtest::writeFile(QFile::decodeName(path), "photo"));
        Count count(path, c.recount);
        MemoryCost counted(kRoom);
        counted.counted = identityOf(path);
        c.change();
        {
            CountedItem item(counted, std::ref(count), admission().admit(kRoom), nullptr);
            const MemoryAdmission::Grant drawn = c.drawnFirst ? admission().draw(10) : MemoryAdmission::Grant();
            const Opened first = open(path);
            EXPECT_EQ(first.ok, c.ok);
            EXPECT_EQ(first.notCounted, c.notCounted);
            EXPECT_EQ(first.tooLarge, c.tooLarge);
            EXPECT_EQ(admission().held(), c.held);
            // The opens after it compare with the file counted last, and a refusal holds for
            // the whole item; opens of other paths are left alone.
            const Opened second = open(path);
            EXPECT_EQ(second.ok, c.ok);
            EXPECT_EQ(second.tooLarge, c.tooLarge);
            EXPECT_TRUE(open(other).ok);
            EXPECT_EQ(count.made, c.counts) << "counted again only once, and only when changed";
        }
        EXPECT_EQ(admission().held(), 0u);
    }
}

TEST(CountedItem, AFileThatChangesAgainWhileCountedOrHasNoCountIsRefused)
{
    const QByteArray path = QFile::encodeName(gbtest::makeTempDir() + "/photo.jpg");
    ASSERT_TRUE(gbtest::writeFile(QFile::decodeName(path), "photo"));
    MemoryCost counted(100);
    counted.counted = identityOf(path);
    touch(path);
    {
        // No way to count it again.
        const CountedItem item(counted, {}, std::nullopt, nullptr);
        EXPECT_TRUE(open(path).notCounted);
    }
    {
        // Its count found yet another file: the one opened is not what was counted.
        Count count(path, 100);
        count.whileCounting = [&] { touch(path); };
        const CountedItem item(counted, std::ref(count), std::nullopt, nullptr);
        EXPECT_TRUE(open(path).notCounted);
        EXPECT_EQ(count.made, 1);
    }
    {
        // Gone: it cannot be counted again.
        Count count(path, 100);
        const CountedItem item(counted, std::ref(count), std::nullopt, nullptr);
        ASSERT_EQ(std::remove(path.constData()), 0);
        ASSERT_TRUE(gbtest::writeFile(QFile::decodeName(path), "photo"));
        count.whileCounting = [&] { std::remove(path.constData()); };
        EXPECT_TRUE(open(path).notCounted);
    }
}

TEST(CountedItem, TheRoomOfANewCountIsWaitedForAsAnyItemsAndTheWaitHearsTheCallOff)
{
    const QByteArray path = QFile::encodeName(gbtest::makeTempDir() + "/photo.jpg");
    const gbtest::BudgetFor budget(1000);
    for (const bool callOff : {false, true}) {
        SCOPED_TRACE(callOff ? "called off while it waits" : "room made");
        ASSERT_TRUE(gbtest::writeFile(QFile::decodeName(path), "photo"));
        MemoryCost counted(400);
        counted.counted = identityOf(path);
        touch(path);
        MemoryAdmission::Grant other = admission().admit(600);
        std::atomic<bool> calledOff{false};
        Opened opened;
        size_t heldOpen = 0; // by everyone, once the item has its file open
        std::vector<size_t> told; // what the run is told of the item's wait
        std::thread worker([&] {
            Count count(path, 800);
            CountedItem item(counted, std::ref(count), admission().admit(400), &calledOff,
                             [&](size_t bytes) { told.push_back(bytes); });
            opened = open(path);
            heldOpen = admission().held();
        });
        // The item gave its 400 back and waits for 800 beside the 600 held.
        while (admission().waiting() == 0)
            std::this_thread::yield();
        EXPECT_EQ(admission().held(), 600u);
        if (callOff) {
            calledOff = true;
            admission().wake();
        } else {
            other.reset();
        }
        worker.join();
        EXPECT_EQ(opened.ok, !callOff);
        EXPECT_EQ(opened.notCounted, callOff);
        // Called off, the item holds nothing beside the 600; else its 800 alone.
        EXPECT_EQ(heldOpen, callOff ? 600u : 800u);
        EXPECT_EQ(told, (std::vector<size_t>{800, 0}));
        other.reset();
        EXPECT_EQ(admission().held(), 0u);
    }
}
