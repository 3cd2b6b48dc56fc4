#pragma once

#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/rgbimage.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <memory>

#include <QMdiSubWindow>
class QPainter;
class QScrollBar;

namespace gb {

class WaitSign;

// The viewer: one image file in a child window of the main window at one of ten zoom steps,
// 100% (step 1) down to 10% (step 10). It opens at the largest step at which the whole image
// fits the main window's client area, never above 100%; a left click shows the next larger
// step, a right click the next smaller one. The caption names the file, the step and the
// image's full size. A zoomed image larger than the space offered gets scroll bars, and every
// step change starts at the top-left corner. The picture is the one copy of the image it
// holds: 100% is painted straight from it, and a smaller step renders the part around what
// is in sight, at most twice the view each way, and keeps it while the view stays inside it.
// The frame's caption is as wide as the step and the size need: a narrow
// picture gets a wider window (white beside the picture), and a path too long for the caption
// is shortened in its folders, then in its middle, while windowTitle() keeps the whole text.
//
// Create it with new and leave it: it shows itself (inside the owner's MDI area when the
// owner has one) and deletes itself when closed. The file is read on a worker thread
// (runOnWorkerOrHere(): on the window's thread with "Worker Threads" = 1), so the windows
// answer while a large picture is decoded, under the busy pointer (WaitSign); the viewer
// stays hidden until its picture is there and shows itself in the done call. A file that
// cannot be loaded shows "[" + path + "] " and the reader's text where the file could not be
// opened or read ("Error on file open", "Error on file read") or the picture is too large
// for the memory limits ("Out of memory", refused before it is read), else "Unsupported
// format or corrupted file.", and the window ends at once, never shown. A viewer closed
// (Close All, the main window's close) before its picture is read calls the decode off and
// drops what it gives.
class ViewerWin : public QWidget
{
    Q_OBJECT
public:
    ViewerWin(QWidget *owner, const QString &file);
    ~ViewerWin() override;

    // What the viewer holds of a picture file at its most, shown in a space no larger than
    // room: the picture, as fittedPictureCost() counts its decode, and the part of a smaller
    // step rendered beside it, which is no larger than the largest smaller step (90%) and
    // than twice the room each way (twice the room where the header gives no size). The
    // viewer asks decodeWithinMemory() for this; a picture it leaves no room for is not read.
    // The count carries how to make it again (recountable()), for a file changed before its
    // read, which is then shown as it now is.
    static MemoryCost memoryCost(const QString &file, QSize room);
    // The space a viewer may be offered: the owner's client area, or the screen when larger.
    QSize largestRoom() const;

    // The largest step whose factor is not above the given one, 10 ("10%") at the least.
    static int findZoomStep(double factor);
    static QString zoomCaption(int step);

    QString file() const { return mFile; }
    int step() const { return mStep; }
    bool ready() const { return mReady; }
    // Whether the picture is still being read: the viewer is hidden meanwhile.
    bool opening() const { return mOpening; }
    // How many viewers of the process are still reading their picture.
    static int openings();
    int imageWidth() const { return mImage.width(); }
    int imageHeight() const { return mImage.height(); }
    int viewWidth() const { return mViewWidth; }
    int viewHeight() const { return mViewHeight; }
    int offsetX() const { return mOffsetX; }
    int offsetY() const { return mOffsetY; }
    QScrollBar *horizontalBar() const;
    QScrollBar *verticalBar() const;
    // The outer size the window takes (frame and caption included), as laid out.
    QSize windowSize() const { return QSize(mWindowWidth, mWindowHeight); }
    // The sub-window that holds the viewer, or null when it has no MDI owner.
    QMdiSubWindow *subWindow() const { return mSub; }
    // The zoomed size of a step: the full size times its factor, halves rounded up.
    QSize zoomedSize(int step) const;
    // The part of the current step rendered beside the picture, in that step's pixels (empty
    // at 100%, which is painted from the picture itself, and before the first paint).
    QRect renderedPart() const { return mStep == mPartStep ? mPartRect : QRect(); }

    // The space the owner offers its children.
    QSize getOwnerClientSize() const;
    // The caption the frame shows: the whole caption when its title bar has room, else with
    // the path shortened so that the step and the size stay whole.
    QString shownCaption() const;

public slots:
    void zoomIn();
    void zoomOut();
    void horizontalScroll(int position);
    void verticalScroll(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The part of a smaller step a picture of that size may have rendered beside it, in that
    // step's pixels, shown in a space no larger than room: each side the smaller of the 90%
    // step's and twice the room's.
    static QSize largestPart(QSize picture, QSize room);
    // Reads the file on a worker and shows it (opened()) in the done call.
    void open();
    void opened(RgbImage image, const QString &error);
    void renderPart(const QRect &visible);
    int calculateWindowSize() const;
    void drawImage(QPainter &painter);
    void view();
    void adjustView();
    void centerWithinOwner();
    void updateCaption();
    QString captionTail() const;
    int captionRoom(int windowWidth) const;
    int captionMinWidth() const;
    int frameWidth() const;
    int captionHeight() const;
    int scrollExtent() const;

    QPointer<QWidget> mOwner;
    QPointer<QMdiSubWindow> mSub;
    QString mFile;
    RgbImage mImage;
    RgbImage mPart;
    QRect mPartRect;
    int mPartStep = 0;
    int mStep = 1;
    int mViewWidth = 0, mViewHeight = 0;
    int mWindowWidth = 0, mWindowHeight = 0;
    int mOffsetX = 1, mOffsetY = 1;
    QScrollBar *mHBar;
    QScrollBar *mVBar;
    bool mReady = false;
    bool mOpening = false;
    // Set when the viewer goes while its picture is being read: the decode stops.
    std::shared_ptr<std::atomic<bool>> mCalledOff;
    std::unique_ptr<WaitSign> mWaitSign;
};

} // namespace gb
