#include "explorer/filecommands.h"

#include "common/messages.h"
#include "common/runonworker.h"
#include "common/waitsign.h"
#include "explorer/fileops.h"
#include "explorer/filetransfer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace gb {

namespace {

// The transfer and the close's wait for it, shared by the window's thread and the worker that
// steps it; it goes with the last of them, on either.
struct Shared {
    Shared(FileTransfer::Kind kind, const QStringList &files, const QString &folder)
        : transfer(kind, files, folder)
    {
    }
    FileTransfer transfer;
    FileTransfer::Stop stop = FileTransfer::Stop::Ended; // of the last step
    // The program's close waits for the file in hand to end, whole or removed, and no more.
    EndedBeforeClose closeWaits{[this] { transfer.callOff(); }};
};

// A copy or move under way for a window: each stretch of files on a worker under the busy
// pointer, the question and the failures between them on the window's thread.
class TransferRun : public QObject
{
public:
    TransferRun(QWidget *owner, std::shared_ptr<Shared> shared, std::function<void(int)> done);
    ~TransferRun() override;

    // Steps on until the transfer needs the window or has ended.
    void next();

private:
    // The window's part after a step: true when another step is due.
    bool afterStep();
    void end();
    QWidget *boxOwner() const;

    QPointer<QWidget> mOwner;
    const bool mOwned;
    std::shared_ptr<Shared> mShared;
    std::function<void(int)> mDone;
    std::unique_ptr<WaitSign> mSign;
    bool mStepping = false; // a step runs on this thread, inside next()
};

TransferRun *gUnderWay = nullptr;

// The window at the top of owner's (the main window), which the transfer lasts as long as.
QObject *lastingParent(QWidget *owner)
{
    if (!owner)
        return QCoreApplication::instance();
    QWidget *top = owner;
    while (top->parentWidget())
        top = top->parentWidget();
    return top;
}

TransferRun::TransferRun(QWidget *owner, std::shared_ptr<Shared> shared, std::function<void(int)> done)
    : QObject(lastingParent(owner))
    , mOwner(owner)
    , mOwned(owner != nullptr)
    , mShared(std::move(shared))
    , mDone(std::move(done))
{
    gUnderWay = this;
}

TransferRun::~TransferRun()
{
    // Gone with its window before its end: the worker stops at its next chunk.
    if (mShared)
        mShared->transfer.callOff();
    if (gUnderWay == this)
        gUnderWay = nullptr;
}

QWidget *TransferRun::boxOwner() const
{
    return mOwner ? mOwner.data() : qobject_cast<QWidget *>(parent());
}

void TransferRun::next()
{
    // Without a worker the steps run here, one after the other, rather than inside each
    // other's done calls.
    for (;;) {
        mSign = std::make_unique<WaitSign>();
        const std::shared_ptr<Shared> shared = mShared;
        mStepping = true;
        const bool apart = runOnWorkerOrHere(
            this, [shared] { shared->stop = shared->transfer.step(); },
            [this] {
                if (!mStepping && afterStep())
                    next();
            });
        mStepping = false;
        if (apart || !afterStep())
            return;
    }
}

bool TransferRun::afterStep()
{
    mSign.reset();
    FileTransfer &transfer = mShared->transfer;
    if (transfer.calledOff() || mShared->stop == FileTransfer::Stop::Ended) {
        end();
        return false;
    }
    // A box serves events: this may go with its window meanwhile.
    const QPointer<TransferRun> alive(this);
    if (mShared->stop == FileTransfer::Stop::Question) {
        const bool replace = confirmOverwrite(boxOwner(), transfer.target());
        if (alive)
            transfer.answer(replace);
    } else {
        errMessage(boxOwner(), transfer.failure());
    }
    return alive;
}

void TransferRun::end()
{
    const int count = mShared->transfer.done();
    // The close that waits for it goes on from here.
    mShared.reset();
    gUnderWay = nullptr;
    deleteLater();
    if (mDone && (mOwner || !mOwned))
        mDone(count);
}

bool startTransfer(QWidget *owner, FileTransfer::Kind kind, const QStringList &files, const QString &folder,
                   std::function<void(int)> done)
{
    if (refuseWhileTransferring(owner))
        return false;
    auto *run = new TransferRun(owner, std::make_shared<Shared>(kind, files, folder), std::move(done));
    run->next();
    return true;
}

} // namespace

bool confirmOverwrite(QWidget *owner, const QString &target)
{
    return confirmDelete(owner, QStringLiteral("File : ") + target + QStringLiteral(" exist and will be overwritten."));
}

bool copyFilesInto(QWidget *owner, const QStringList &files, const QString &folder, std::function<void(int)> done)
{
    return startTransfer(owner, FileTransfer::Kind::Copy, files, folder, std::move(done));
}

bool moveFilesInto(QWidget *owner, const QStringList &files, const QString &folder, std::function<void(int)> done)
{
    return startTransfer(owner, FileTransfer::Kind::Move, files, folder, std::move(done));
}

bool fileTransferUnderWay()
{
    return gUnderWay != nullptr;
}

bool refuseWhileTransferring(QWidget *owner)
{
    if (!gUnderWay)
        return false;
    infoMessage(owner, QStringLiteral("Files are being copied or moved. Wait until that ends."));
    return true;
}

int removeFilesNow(QWidget *owner, const QStringList &files)
{
    int removed = 0;
    for (const QString &path : files) {
        QString why;
        if (removeImageFile(path, &why))
            ++removed;
        else
            errMessage(owner, QStringLiteral("Unable to delete file ") + path + errorSuffix(why));
    }
    return removed;
}

} // namespace gb
