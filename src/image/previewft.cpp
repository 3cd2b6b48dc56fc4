/*
 * Shows fitted previews in a PreviewFt pane, which draws a caller-held RgbImage centred on white
 * and never owns it. Each preview routine fits its source into previewBox() and stores the result
 * in the caller's *preview. It then gives the pane a pointer to that result through show(). The
 * worker variant decodes off the event thread and shows its result only if the pane's update count
 * is unchanged, so a newer preview given meanwhile wins. A failed decode leaves the previous
 * preview in place, while a missing file or a null image clears the pane.
 */
#include "image/previewft.h"

#include "common/orderedwork.h"
#include "common/runonworker.h"
#include "image/previewfit.h"
#include "image/rgbutils.h"
#include "image/thumbnail.h"

#include <QFileInfo>
#include <QFrame>
#include <QPainter>

#include <memory>

namespace gb {

PreviewFt::PreviewFt(QWidget *owner)
    : QLabel(owner)
{
}

void PreviewFt::update(const RgbImage *image, int width, int height, const QString &text)
{
    mImage = image && !image->isNull() ? image : nullptr;
    mWidth = width;
    mHeight = height;
    mText = text;
    ++mUpdates;
    // Centring uses the widget's size at this call: a 200-pixel-wide pane with a 150-pixel-wide
    // image gives a left of 25. A later resize does not recentre the image until update() is
    // called again.
    mLeft = (this->width() - width) / 2;
    mTop = (this->height() - height) / 2;
    QWidget::update();
}

void PreviewFt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!mImage)
        return;
    // The QImage wraps the RgbImage's pixels and its row stride without copying them, so mImage
    // must stay alive for the whole paint.
    const QImage wrapped(mImage->data(), mImage->width(), mImage->height(), int(mImage->stride()),
                         QImage::Format_RGB888);
    painter.drawImage(QRect(mLeft, mTop, mWidth, mHeight), wrapped);
}

QSize previewBox(const PreviewFt *pane, QSize box)
{
    return box.isValid() ? box : QSize(pane->width() - 2, pane->height() - 2);
}

static void show(PreviewFt *pane, RgbImage *preview, RgbImage fitted, const QString &text)
{
    // The pane lets go of the old preview before it is freed.
    pane->update(nullptr, 0, 0, QString());
    *preview = std::move(fitted);
    pane->update(preview, preview->width(), preview->height(), text);
}

QFrame *framePane(PreviewFt *pane)
{
    auto *border = new QFrame(pane->parentWidget());
    border->setFrameStyle(QFrame::Box | QFrame::Plain);
    border->setGeometry(pane->geometry().adjusted(-1, -1, 1, 1));
    border->stackUnder(pane);
    return border;
}

bool previewFile(PreviewFt *pane, RgbImage *preview, const QString &path, QSize box, QSize *fileSize)
{
    if (!QFileInfo(path).isFile()) {
        pane->update(nullptr, 0, 0, QString());
        *preview = RgbImage();
        return false;
    }
    RgbImage fitted = fittedFromFile(path, previewBox(pane, box), fileSize);
    if (fitted.isNull())
        return false;
    show(pane, preview, std::move(fitted), path);
    return true;
}

void previewFileOnWorker(QObject *owner, PreviewFt *pane, RgbImage *preview, const QString &path, QSize box)
{
    if (workerThreads() <= 1 || !QFileInfo(path).isFile()) {
        previewFile(pane, preview, path, box);
        return;
    }
    const QSize b = previewBox(pane, box);
    // The count is taken before the worker starts. Any update() in between, including one from
    // another preview call, makes the decoded result stale, and it is then dropped.
    const unsigned given = pane->updateCount();
    auto fitted = std::make_shared<RgbImage>();
    const bool started = runOnWorker(
        owner, [fitted, path, b] { *fitted = fittedFromFile(path, b, nullptr); },
        [pane, preview, fitted, path, given] {
            if (!fitted->isNull() && pane->updateCount() == given)
                show(pane, preview, std::move(*fitted), path);
        });
    // When no worker takes the job, the file is decoded here between events instead.
    if (!started)
        previewFile(pane, preview, path, box);
}

bool previewBytes(PreviewFt *pane, RgbImage *preview, const QByteArray &bytes, QSize box)
{
    const QSize b = previewBox(pane, box);
    int width = 0, height = 0;
    QString error;
    RgbImage fitted = createFittedRgbFromString(bytes, std::max(1, b.width()), std::max(1, b.height()), width, height, error);
    if (fitted.isNull())
        return false;
    show(pane, preview, std::move(fitted), QString());
    return true;
}

bool previewImage(PreviewFt *pane, RgbImage *preview, const RgbImage &image, QSize box)
{
    if (image.isNull()) {
        pane->update(nullptr, 0, 0, QString());
        *preview = RgbImage();
        return false;
    }
    RgbImage fitted = fittedPicture(image, previewBox(pane, box));
    if (fitted.isNull()) {
        pane->update(nullptr, 0, 0, QString());
        *preview = RgbImage();
        return false;
    }
    show(pane, preview, std::move(fitted), QString());
    return true;
}

} // namespace gb
