#include "image/clipboard.h"

#include "common/messages.h"
#include "common/runonworker.h"
#include "common/waitsign.h"
#include "image/imageload.h"
#include "image/imagetypes.h"
#include "image/savecost.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/pngcodec.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace gb {

namespace {

const QString kPngFormat = QStringLiteral("image/png");

// The clipboard's PNG packs fast rather than small: zlib's level 1 with every row filtered
// Up. On photos it encodes six to seven times faster than libpng's own packing, at 0.97 to
// 1.14 times its bytes (bench/pngpacking_bench; docs/benchmarks.md).
const PngPacking kClipboardPacking{1, PngPacking::Up};

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The copies that clicks start, one under way at a time, and the wait cursor while any is.
// It lives as long as the application (a child of it): a copy ends in its done call even
// when the window that asked for it has closed meanwhile.
class ClipboardCopies : public QObject
{
public:
    static ClipboardCopies &instance()
    {
        static QPointer<ClipboardCopies> copies;
        if (!copies)
            copies = new ClipboardCopies(QCoreApplication::instance());
        return *copies;
    }

    void ask(QWidget *owner, const QString &fileName)
    {
        if (!clipboard())
            return;
        if (mCalledOff) {
            // The later click wins: the copy under way is called off, and this file waits for
            // it to end, so that two copies never run at once.
            mCalledOff->store(true);
            mWaiting = Request{owner, fileName};
            return;
        }
        mWaitSign.emplace();
        start(Request{owner, fileName});
    }

    bool underWay() const { return mCalledOff != nullptr; }

private:
    struct Request
    {
        QPointer<QWidget> owner;
        QString fileName;
    };

    using QObject::QObject;

    void start(const Request &request)
    {
        auto calledOff = std::make_shared<std::atomic<bool>>(false);
        mCalledOff = calledOff;
        auto made = std::make_shared<ClipboardPicture>();
        const QString fileName = request.fileName;
        runOnWorkerOrHere(
            this,
            [made, calledOff, fileName] {
                // On the window's thread (no worker) it is made at once and never waits.
                *made = makeClipboardPicture(fileName, isPoolThread() ? calledOff.get() : nullptr);
            },
            [this, made, request] { ended(request, *made); });
    }

    void ended(const Request &request, const ClipboardPicture &made)
    {
        mCalledOff.reset();
        if (mWaiting) {
            start(*std::exchange(mWaiting, std::nullopt));
            return;
        }
        mWaitSign.reset();
        if (!putClipboardPicture(made) && made.error == getErrorMsg(ImgOutOfMemory))
            errorMsg(request.owner, QStringLiteral("[") + request.fileName + QStringLiteral("] ") + made.error);
    }

    // The program closes: the copy under way stops at its next row and the one waiting never
    // starts, so that nothing is packed for a clipboard no window will fill; the clipboard
    // keeps what it had. The wait sign goes now, while there is an application to take it.
    void closing()
    {
        if (mCalledOff)
            mCalledOff->store(true);
        mWaiting.reset();
        mWaitSign.reset();
    }

    // The call-off of the copy under way; null when none is.
    std::shared_ptr<std::atomic<bool>> mCalledOff;
    std::optional<Request> mWaiting;
    std::optional<WaitSign> mWaitSign;
    const CalledOffAtClose mAtClose{[this] { closing(); }};
};

} // namespace

MemoryCost clipboardCopyCost(const QString &fileName)
{
    return savedCopyCost(fileName, costedOutput(ImageTypePng, 0, false));
}

ClipboardPicture makeClipboardPicture(const QString &fileName, const std::atomic<bool> *calledOff)
{
    const WorkCancelScope scope(calledOff);
    ClipboardPicture made;
    const MemoryCost cost = clipboardCopyCost(fileName);
    // The picture lives inside the decode's room only: once encoded it goes, and the bytes,
    // which that room counted too, are all that is kept.
    decodeWithinMemory(
        cost,
        [&] {
            int width = 0, height = 0;
            const RgbImage img = createRgbFromFile(fileName, width, height, made.error);
            if (img.isNull())
                return RgbImage();
            // The PNG is written into what the count holds beside the picture, reserved (and
            // so not yet resident) at once: grown from the heap, it would copy itself.
            const size_t picture = pictureFootprint(width, height);
            if (cost.resident > picture) {
                try {
                    made.png.reserve(qsizetype(cost.resident - picture));
                } catch (const std::bad_alloc &) {
                }
            }
            int code = ImgOk;
            if (!writePng(img, made.png, code, kClipboardPacking))
                made.error = getErrorMsg(code);
            return RgbImage();
        },
        made.error, calledOff);
    if (made.png.isEmpty() && made.error.isEmpty())
        made.error = getErrorMsg(ImgFileWrite);
    return made;
}

bool putClipboardPicture(const ClipboardPicture &picture)
{
    QClipboard *board = clipboard();
    if (!board || picture.png.isEmpty())
        return false;
    auto *data = new QMimeData;
    data->setData(kPngFormat, picture.png);
    board->setMimeData(data);
    return true;
}

bool copyRgb2Clipboard(const QString &fileName)
{
    return clipboard() && putClipboardPicture(makeClipboardPicture(fileName));
}

void copyImageToClipboard(QWidget *owner, const QString &fileName)
{
    ClipboardCopies::instance().ask(owner, fileName);
}

bool clipboardCopyUnderWay()
{
    return QCoreApplication::instance() && ClipboardCopies::instance().underWay();
}

bool copyRgbPtr2Clipboard(const RgbImage &img, int width, int height)
{
    QClipboard *board = clipboard();
    if (!board || img.isNull() || img.width() != width || img.height() != height)
        return false;
    // A deep copy: the clipboard keeps its own 24-bit picture, the caller's buffer stays.
    const QImage picture(img.data(), width, height, qsizetype(img.stride()), QImage::Format_RGB888);
    board->setImage(picture.copy());
    return true;
}

bool copyText2Clipboard(const QString &text)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    board->setText(text);
    return true;
}

} // namespace gb
