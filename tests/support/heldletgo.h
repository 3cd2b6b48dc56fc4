#pragma once

// A run whose first item sits in a decode that hears no Abort, and a user who aborts the
// run as soon as it does: what the engine tests of batch, gallery and contact sheet runs
// share to show that the run lets the call go at once, and that the call keeps its item's
// room until it returns.

#include "common/batchprogress.h"
#include "platform/imagelib/codecs/libtifffixtures.h"
#include "platform/imagelib/codecs/tiffbands.h"
#include "platform/imagelib/memory/callapart.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "support/heldcall.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace gbtest {

// While one lives, the first TIFF strip decoded on a thread of its own is held there (ten
// seconds at most) and, once it is, the next event the window's thread serves sets the Abort.
// Build it before the run starts; a second run made meanwhile decodes at once.
class HeldLetGo
{
public:
    HeldLetGo()
        : mSeam([this] { mCall(); })
        , mHeldBefore(gb::MemoryAdmission::instance().held())
    {
        mUser.setInterval(0);
        QObject::connect(&mUser, &QTimer::timeout, [this] {
            if (!mCall.holding())
                return;
            mUser.stop();
            mClock.start();
            gb::glAbortBatch = true;
        });
        mUser.start();
    }
    // A test that failed early leaves no call behind that outlives the seam.
    ~HeldLetGo()
    {
        mUser.stop();
        mCall.letGo();
        gb::awaitCallsApart(10000);
        gb::glAbortBatch = false;
    }
    HeldLetGo(const HeldLetGo &) = delete;
    HeldLetGo &operator=(const HeldLetGo &) = delete;

    // Whether the machine's libtiff decodes LERC, and the photo written to path when it does.
    static bool writeLercPhoto(const QString &path)
    {
        if (!TIFFIsCODECConfigured(COMPRESSION_LERC))
            return false;
        const QByteArray bytes = lercPhoto();
        return !bytes.isEmpty() && writeFile(path, bytes);
    }

    // Every file under folder, hidden ones too, by its path there, with its bytes: what a
    // run wrote, to hold against what a run never held writes.
    static QMap<QString, QByteArray> filesUnder(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[QDir(folder).relativeFilePath(path)] = readFile(path);
        }
        return files;
    }

    // Call right after the aborted run returned: the Abort came while the call was held, the
    // run ended without waiting for the call (it is held still: a run that waited for it would
    // never end), and the admission still holds the item's room. Clears the Abort for the next
    // run. How long the end took is printed, not judged: a loaded machine sets it.
    void expectLetGo()
    {
        const qint64 abortToEnd = mClock.isValid() ? mClock.elapsed() : -1;
        mUser.stop();
        ASSERT_GE(abortToEnd, 0) << "no decode of the run was held";
        std::printf("from the Abort to the run's end: %lld ms\n", static_cast<long long>(abortToEnd));
        EXPECT_TRUE(mCall.holding()) << "the run waited for the call";
        EXPECT_EQ(mCall.returned(), 0);
        EXPECT_EQ(gb::callsApart(), 1);
        mHeldWhileLetGo = gb::MemoryAdmission::instance().held();
        EXPECT_GT(mHeldWhileLetGo, mHeldBefore) << "the item's room went back while its call runs";
        gb::glAbortBatch = false;
    }
    // Call after a second run made meanwhile: the call is still held with its room, and that
    // run neither took nor left any; then lets the call return, which gives the room back.
    void expectRoomBackOnReturn()
    {
        EXPECT_TRUE(mCall.holding());
        EXPECT_EQ(gb::MemoryAdmission::instance().held(), mHeldWhileLetGo);
        mCall.letGo();
        ASSERT_TRUE(gb::awaitCallsApart(10000)) << "the call let go never returned";
        EXPECT_EQ(mCall.returned(), mCall.calls());
        EXPECT_EQ(gb::MemoryAdmission::instance().held(), mHeldBefore);
    }

private:
    HeldCall mCall;
    const gb::TiffApartDecodeSeam mSeam;
    const size_t mHeldBefore;
    size_t mHeldWhileLetGo = 0;
    QElapsedTimer mClock;
    QTimer mUser;
};

} // namespace gbtest
