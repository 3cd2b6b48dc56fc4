#pragma once

#include "platform/imagelib/rgbimage.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;

namespace gb {

class PreviewFt;

// The "Image Properties" page of the file properties dialog: width, height, colours, pixel
// depth and memory of the image, and its preview (held until the page goes).
class ImagePropertiesWin : public QWidget
{
    Q_OBJECT
public:
    explicit ImagePropertiesWin(QWidget *owner = nullptr);
    ~ImagePropertiesWin() override;

    // Reads the file apart from the window (imageProperties(), on a worker when the process
    // has them) and fills the page once it is read, then says so by filled(): a large picture
    // takes seconds to decode, and the dialog answers meanwhile. Only the last file given
    // fills the page; a page that goes first drops what was read.
    void setFileName(const QString &file);
    bool isFilled() const { return mFilled; }
    void previewFile(const QString &file);

    // The value fields in the order "Width:", "Height:", "Colors:", "Pixel Depth:", "RAM used:".
    QStringList values() const;
    PreviewFt *preview() const { return mPreview; }

signals:
    void filled();

private:
    QList<QLabel *> mValues;
    PreviewFt *mPreview;
    RgbImage mPreviewImage;
    bool mFilled = false;
    unsigned mReading = 0;
    // Set when the page goes, so that a read still waiting for room gives up.
    std::shared_ptr<std::atomic<bool>> mGone = std::make_shared<std::atomic<bool>>(false);
};

} // namespace gb
