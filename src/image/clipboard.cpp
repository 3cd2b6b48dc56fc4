#include "image/clipboard.h"

#include "image/imageload.h"
#include "image/thumbnail.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace gb {

namespace {

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The picture itself as a QImage, which lets it go with its last copy.
QImage adopted(RgbImage img)
{
    auto *held = new RgbImage(std::move(img));
    return QImage(
        held->data(), held->width(), held->height(), qsizetype(held->stride()), QImage::Format_RGB888,
        [](void *picture) { delete static_cast<RgbImage *>(picture); }, held);
}

} // namespace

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

bool copyRgb2Clipboard(const QString &fileName)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    int width = 0, height = 0;
    QString error;
    RgbImage img = decodeWithinMemory(fittedPictureCost(fileName, 0, 0), [&] {
        return createRgbFromFile(fileName, width, height, error);
    }, error);
    if (img.isNull())
        return false;
    // The decoded picture goes to the clipboard as it is: a copy would be a second picture
    // beside the one its decode was counted for.
    board->setImage(adopted(std::move(img)));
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
