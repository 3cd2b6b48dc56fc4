/*
 * Lays out the properties page and fills it from a read that runs apart from the window.
 * setFileName() numbers each read in mReading and gives the worker its own Read and a share of
 * mGone. The finishing step fills the fields only if no newer read has begun since. The destructor
 * sets mGone and wakes MemoryAdmission, so that a read waiting for memory sees the flag and gives
 * up.
 */
#include "explorer/imagepropertieswin.h"

#include "common/dialogunits.h"
#include "explorer/dialogfields.h"
#include "explorer/fileproperties.h"
#include "image/previewft.h"
#include "common/runonworker.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/workcancel.h"

#include <QLabel>

#include <memory>

namespace gb {

ImagePropertiesWin::ImagePropertiesWin(QWidget *owner)
    : QWidget(owner)
{
    const DialogUnits du(DialogUnits::dialogFont());
    setFont(DialogUnits::dialogFont());
    const QStringList labels = {"Width:", "Height:", "Colors:", "Pixel Depth:", "RAM used:"};
    for (int i = 0; i < labels.size(); ++i) {
        // Rows are 16 dialog units apart, starting at y 10: the fifth row, "RAM used:", starts at
        // 74.
        const int y = 10 + i * 16;
        fixedText(this, labels[i], du.rect(8, y + 1, 44, 10));
        mValues << valueField(this, du.rect(54, y, 60, 11));
    }
    mPreview = new PreviewFt(this);
    mPreview->setGeometry(du.rect(122, 10, 92, 92));
    mPreview->setFrameStyle(QFrame::Box | QFrame::Plain);
}

ImagePropertiesWin::~ImagePropertiesWin()
{
    mGone->store(true);
    MemoryAdmission::instance().wake();
    // The preview is given nothing before the page's own mPreviewImage is destroyed.
    mPreview->update(nullptr, 0, 0, QString());
}

void ImagePropertiesWin::previewFile(const QString &file)
{
    gb::previewFile(mPreview, &mPreviewImage, file);
}

void ImagePropertiesWin::setFileName(const QString &file)
{
    struct Read
    {
        ImageProperties values;
        RgbImage preview;
    };
    auto read = std::make_shared<Read>();
    const QSize box = previewBox(mPreview);
    // Each call bumps mReading. After two calls in a row, the first read's finishing step sees 1
    // != 2 and leaves the page to the second.
    const unsigned reading = ++mReading;
    mFilled = false;
    runOnWorkerOrHere(
        this,
        [read, file, box, gone = mGone] {
            // A page that goes stops its decode at the next row.
            const WorkCancelScope calledOff(gone.get());
            read->values = imageProperties(file, box, &read->preview, gone.get());
        },
        [this, read, reading] {
            if (reading != mReading)
                return;
            const ImageProperties &p = read->values;
            const QStringList texts = {p.width, p.height, p.colors, p.pixDepth, p.ramUsed};
            for (int i = 0; i < texts.size(); ++i)
                mValues[i]->setText(texts[i]);
            previewImage(mPreview, &mPreviewImage, read->preview);
            mFilled = true;
            emit filled();
        });
}

QStringList ImagePropertiesWin::values() const
{
    QStringList out;
    for (const QLabel *l : mValues)
        out << l->text();
    return out;
}

} // namespace gb
