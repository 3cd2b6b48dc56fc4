/*
 * Runs the full-screen window. Each constructor sizes the window to its screen, then start()
 * chooses between making pictures on workers or on this thread and calls advanceImage().
 * advanceImage() steps mCurrent and either swaps in the picture held in mAhead or marks the window
 * pending; makeNext() then asks for whatever is wanted next. takeMade() gets a worker's result
 * back on the window's thread and passes it to showPicture() or keeps it in mAhead. mCalledOff is
 * shared with every worker job, so done() and the destructor can call the work off without waiting
 * for it.
 */
#include "explorer/fullscreenshowwin.h"

#include "common/orderedwork.h"
#include "common/runonworker.h"
#include "explorer/definepausewin.h"
#include "image/thumbnail.h"
#include "platform/imagelib/operations/drawrgb.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <memory>

namespace gb {

FullScreenShowWin::FullScreenShowWin(QWidget *owner, const QString &file)
    : QDialog(owner)
{
    mFiles = {file};
    fullScreenWin();
    start();
}

FullScreenShowWin::FullScreenShowWin(QWidget *owner, const QStringList &files, int pauseSeconds, bool loop)
    : QDialog(owner)
{
    mFiles = files;
    mLoop = loop;
    mSlideShow = true;
    fullScreenWin();
    // A pause of 5 seconds gives 5000 ms; the timer runs before the first picture is even asked
    // for.
    mTimer.setInterval(pauseSeconds * 1000);
    // A picture still being made keeps its turn: the show waits for it rather than skip it.
    connect(&mTimer, &QTimer::timeout, this, [this] {
        if (!mPending)
            advanceImage();
    });
    mTimer.start();
    start();
}

// A picture still being made ends without the window, which drops it.
FullScreenShowWin::~FullScreenShowWin()
{
    // done() also calls the work off; this covers a window destroyed without passing through
    // done(). Workers keep their own share of mCalledOff, so the flag outlives the window.
    callOffWork(*mCalledOff);
}

void FullScreenShowWin::fullScreenWin()
{
    setWindowTitle(QStringLiteral("Full Screen mode. Press any mouse button to close ..."));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // The owner's screen comes first, then the primary screen; with neither, the window falls back
    // to 1024 x 768.
    const QScreen *screen = (parentWidget() ? parentWidget()->screen() : nullptr);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(area);
    setWindowState(Qt::WindowFullScreen);
    // The window's size is the box every picture is fitted into, on a worker or on this thread
    // alike.
    mWindowWidth = area.width();
    mWindowHeight = area.height();
}

void FullScreenShowWin::start()
{
    // Decided once here: after this, only a worker job that is refused turns it off (see
    // makeNext()).
    mAheadOnWorker = workerThreads() > 1;
    advanceImage();
}

int FullScreenShowWin::following(int index) const
{
    // With files A, B, C and loop, following(3) is 1; without loop it is 0, which makeNext() takes
    // as nothing to make ahead.
    if (!mSlideShow || mFiles.isEmpty())
        return 0;
    if (index < mFiles.size())
        return index + 1;
    return mLoop ? 1 : 0;
}

MemoryCost FullScreenShowWin::pictureCost(const QString &path, int boxW, int boxH)
{
    return fittedPictureCost(path, boxW, boxH).beside(pictureFootprint(boxW, boxH));
}

FullScreenShowWin::Picture FullScreenShowWin::makePicture(const QString &path, int index, int boxW, int boxH,
                                                          const std::atomic<bool> *calledOff)
{
    Picture picture;
    picture.index = index;
    // Read straight into the screen's box: a large JPEG is decoded at a reduced scale.
    QString error;
    // The cost is checked before decoding. The error text is dropped, since a null display alone
    // shows "Not Valid Image".
    picture.display = decodeWithinMemory(pictureCost(path, boxW, boxH), [&] {
        return createScreenRgbFromFile(path, boxW, boxH, picture.imageWidth, picture.imageHeight, error);
    }, error, calledOff);
    return picture;
}

void FullScreenShowWin::advanceImage()
{
    if (mEnded)
        return;
    // The old picture is released first, so its memory is free before the next one is made.
    mDisplay = RgbImage();
    mReady = false;
    ++mCurrent;
    // Past the last file, a show without loop ends here. With loop and 3 files, mCurrent goes 3,
    // then 4, then back to 1.
    if (mCurrent > mFiles.size()) {
        if (!mLoop) {
            done(0);
            return;
        }
        mCurrent = 1;
    }
    setWindowTitle(mFiles.at(mCurrent - 1) + QStringLiteral(" (Press any mouse button to close ...)"));
    // A picture ahead for the new index is swapped in. Any other picture ahead is stale and
    // dropped, and the window paints black while pending.
    if (mAhead.index == mCurrent) {
        showPicture(std::exchange(mAhead, Picture()));
    } else {
        mAhead = Picture();
        mImageWidth = mImageHeight = 0;
        mPending = true;
        update();
    }
    makeNext();
}

void FullScreenShowWin::showPicture(Picture picture)
{
    mPending = false;
    mDisplay = std::move(picture.display);
    mImageWidth = picture.imageWidth;
    mImageHeight = picture.imageHeight;
    if (!mDisplay.isNull()) {
        mDisplayWidth = mDisplay.width();
        mDisplayHeight = mDisplay.height();
        mReady = true;
        // Halves rounded towards minus infinity, so that a picture is centred.
        mLeft = (mWindowWidth - mDisplayWidth) >> 1;
        mTop = (mWindowHeight - mDisplayHeight) >> 1;
    }
    update();
    emit pictureShown();
}

void FullScreenShowWin::makeNext()
{
    // Only one worker job runs at a time; takeMade() clears mMaking and calls back here for the
    // next one.
    if (mEnded || mMaking)
        return;
    if (!mAheadOnWorker) {
        // The window's own thread makes the picture when it is due, and nothing ahead.
        if (mPending)
            showPicture(makePicture(mFiles.at(mCurrent - 1), mCurrent, mWindowWidth, mWindowHeight));
        return;
    }
    // While pending, the current picture is wanted; otherwise the following one, unless mAhead
    // already holds it.
    const int wanted = mPending ? mCurrent : following(mCurrent);
    if (wanted == 0 || (!mPending && mAhead.index == wanted))
        return;
    // The worker gets its own copy of what it needs: the window may be gone when it ends.
    auto made = std::make_shared<Picture>();
    const QString path = mFiles.at(wanted - 1);
    const int boxW = mWindowWidth, boxH = mWindowHeight;
    // A false return means the job was not taken. The show then makes every picture on this thread
    // from here on, and the recursive call makes a pending picture at once.
    mMaking = runOnWorker(
        this,
        [made, path, wanted, boxW, boxH, calledOff = mCalledOff] {
            *made = makePicture(path, wanted, boxW, boxH, calledOff.get());
        },
        [this, made] { takeMade(std::move(*made)); });
    if (!mMaking) {
        mAheadOnWorker = false;
        makeNext();
    }
}

void FullScreenShowWin::takeMade(Picture picture)
{
    // Cleared before the end check, so the flag is right even for a result that arrives after
    // done().
    mMaking = false;
    if (mEnded)
        return;
    // A result for a picture the show has since moved past matches neither branch and is dropped.
    if (mPending && picture.index == mCurrent) {
        showPicture(std::move(picture));
    } else if (picture.index == following(mCurrent)) {
        mAhead = std::move(picture);
        emit pictureMadeAhead(mAhead.index);
    }
    makeNext();
}

void FullScreenShowWin::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // While pending, only black is painted, with no error text.
    if (mPending)
        return;
    painter.setPen(Qt::white);
    // The text sits one pixel in, with its baseline one ascent below the top edge.
    const QPoint textAt(1, 1 + painter.fontMetrics().ascent());
    if (!mReady || mDisplay.isNull())
        painter.drawText(textAt, QStringLiteral("Not Valid Image"));
    else if (!isDrawRgb(painter, mDisplay, mLeft, mTop, mDisplayWidth, mDisplayHeight))
        painter.drawText(textAt, QStringLiteral("Error Resizing Image"));
}

void FullScreenShowWin::done(int result)
{
    // mEnded stops advanceImage(), makeNext() and takeMade() from acting, and the stopped timer
    // sends no more ticks.
    mEnded = true;
    mTimer.stop();
    mAhead = Picture();
    callOffWork(*mCalledOff);
    QDialog::done(result);
}

void FullScreenShowWin::keyPressEvent(QKeyEvent *)
{
    done(0);
}

void FullScreenShowWin::mousePressEvent(QMouseEvent *)
{
    done(0);
}

void showFullScreen(QWidget *owner, const QString &file)
{
    FullScreenShowWin window(owner, file);
    window.exec();
}

void slideShow(QWidget *owner, const QStringList &files)
{
    DefinePauseWin pause(owner);
    // Only an accepted pause dialog (result 1) starts the show.
    if (pause.exec() != 1)
        return;
    FullScreenShowWin window(owner, files, pause.interval(), pause.looped());
    window.exec();
}

} // namespace gb
