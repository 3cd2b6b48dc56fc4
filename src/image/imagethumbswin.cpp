#include "image/imagethumbswin.h"

#include "common/contextmenus.h"
#include "common/orderedwork.h"
#include "common/runonworker.h"
#include "image/rgbutils.h"
#include "image/thumbnail.h"
#include "image/viewerwin.h"
#include "image/wincaption.h"
#include "image/winsle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace gb {

ImageThumbsWin::ImageThumbsWin(QWidget *owner, int vSpacing, int hSpacing, const QString &menuClass)
    : QWidget(owner)
    , mVSpacing(vSpacing)
    , mHSpacing(hSpacing)
{
    mVScrollBar = new QScrollBar(Qt::Vertical, this);
    mVScrollBar->setPageStep(1);
    mVScrollBar->setSingleStep(1);
    mVScrollBar->setRange(1, 1);
    // A scroll action counts once it ends: a drag when the thumb is let go, a click or key at once.
    connect(mVScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!mVScrollBar->isSliderDown())
            verticalScroll(value);
    });
    connect(mVScrollBar, &QScrollBar::sliderReleased, this, [this] { verticalScroll(mVScrollBar->value()); });
    mMenu = makeContextMenu(menuClass, this);
    // A click anywhere in the grid, or the Tab key, gives it the keys.
    setFocusPolicy(Qt::StrongFocus);
    mVScrollBar->setFocusPolicy(Qt::NoFocus);
    initializeData();
}

ImageThumbsWin::~ImageThumbsWin()
{
    mClosed = true;
    callOffPass();
}

void ImageThumbsWin::callOffPass()
{
    if (!mPassCancel)
        return;
    callOffWork(*mPassCancel);
}

void ImageThumbsWin::initializeData()
{
    changeData({});
}

void ImageThumbsWin::changeData(ThumbItems items)
{
    ++mListSerial;
    mItems = std::move(items);
    mItemCounter = int(mItems.size());
    mSelCount = 0;
    for (ThumbItem &item : mItems) {
        item.thumb = RgbImage();
        item.imageWidth = item.imageHeight = item.thumbWidth = item.thumbHeight = 0;
    }
    // A new list starts at its first page, with the scroll bar at the top to match.
    mFirstItem = 1;
    {
        const QSignalBlocker block(mVScrollBar);
        mVScrollBar->setValue(1);
    }
    arrangeControls(true);
}

void ImageThumbsWin::calculateRows_Cols(int &rows, int &columns, int &totalRows) const
{
    const int colDivisor = mBoxWidth + mHSpacing;
    const int rowDivisor = mBoxHeight + mVSpacing + mCaptionHeight + mCaptionGap;
    columns = colDivisor > 0 ? std::max(0, (width() - 2 * mHSpacing) / colDivisor) : 0;
    rows = rowDivisor > 0 ? std::max(0, height() / rowDivisor) : 0;
    totalRows = columns > 0 ? (mItemCounter + columns - 1) / columns : 0;
}

void ImageThumbsWin::arrangeControls(bool force)
{
    if (layOut(force))
        refreshDisplay();
}

bool ImageThumbsWin::layOut(bool force)
{
    int rows = 0, columns = 0, total = 0;
    calculateRows_Cols(rows, columns, total);
    mTotalRows = total;
    const int visible = std::min(columns * rows, mItemCounter);
    updateControlsArray(visible);
    if (!force && columns == mCurColumns && rows == mCurRows)
        return false;
    mCurColumns = columns;
    mCurRows = rows;
    adjustScroll(visible);
    // Place every cell before any of them paints, then let the page fill in cell by cell.
    setUpdatesEnabled(false);
    placeCells(rows, columns);
    setUpdatesEnabled(true);
    return true;
}

void ImageThumbsWin::placeCells(int rows, int columns)
{
    for (int i = 1; i <= columns; ++i) {
        for (int j = 1; j <= rows; ++j) {
            const int n = (j - 1) * columns + i;
            if (n > mItemCounter || n > int(mCells.size()))
                continue;
            const int left = mHSpacing + (i - 1) * (mBoxWidth + mHSpacing);
            const int top = mVSpacing + (j - 1) * (mVSpacing + mBoxHeight + mCaptionHeight + mCaptionGap);
            auto [cell, caption] = mCells[size_t(n - 1)];
            cell->setGeometry(left, top, mBoxWidth, mBoxHeight);
            caption->setGeometry(left, top + mBoxHeight + mCaptionGap, mBoxWidth, mCaptionHeight);
            cell->show();
            caption->show();
        }
    }
    mVScrollBar->raise();
}

void ImageThumbsWin::updateControlsArray(int visible)
{
    while (int(mCells.size()) < visible)
        mCells.emplace_back(new WinSle(this), new WinCaption(this));
    // A cell may be the one whose click brought this change (a click that opens the viewer
    // moves windows): it goes once its event is over.
    while (int(mCells.size()) > visible) {
        for (QWidget *w : {static_cast<QWidget *>(mCells.back().first), static_cast<QWidget *>(mCells.back().second)}) {
            w->hide();
            w->deleteLater();
        }
        mCells.pop_back();
    }
}

void ImageThumbsWin::adjustScroll(int visible)
{
    const QSignalBlocker block(mVScrollBar);
    // Two more than the rows that do not fit, so the last page may end in empty rows.
    if (visible < mItemCounter && mItemCounter != 0)
        mVScrollBar->setRange(1, std::max(1, mTotalRows - mCurRows + 2));
    else
        mVScrollBar->setRange(1, 1);
}

void ImageThumbsWin::resetFirstItem()
{
    if (mFirstItem == 0 || mItemCounter == int(mCells.size()))
        mFirstItem = 1;
}

// A thumbnail decoded for a cell on a worker thread, kept until its cell's turn.
struct ImageThumbsWin::DecodedAhead
{
    QString path;
    RgbImage thumb;
    int width = 0;
    int height = 0;
    bool ready = false;
};

bool ImageThumbsWin::loadThumbnail(ThumbItem &item, int boxW, int boxH)
{
    int width = 0, height = 0;
    QString error;
    RgbImage thumb = decodeWithinMemory(fittedPictureCost(item.path, boxW, boxH), [&] {
        return createFittedRgbFromFile(item.path, boxW, boxH, width, height, error);
    }, error);
    return storeThumbnail(item, std::move(thumb), width, height);
}

bool ImageThumbsWin::storeThumbnail(ThumbItem &item, RgbImage thumb, int width, int height)
{
    ++mThumbnailsMade;
    if (thumb.isNull()) {
        item.thumb = RgbImage();
        item.imageWidth = item.imageHeight = item.thumbWidth = item.thumbHeight = 0;
        return false;
    }
    item.imageWidth = width;
    item.imageHeight = height;
    item.thumbWidth = thumb.width();
    item.thumbHeight = thumb.height();
    item.thumb = std::move(thumb);
    return true;
}

bool ImageThumbsWin::needsDecode(const ThumbItem &item) const
{
    int newW = 0, newH = 0;
    const bool known = item.imageWidth > 0 && item.imageHeight > 0;
    if (known)
        calcNewDims(item.imageWidth, item.imageHeight, mBoxWidth, mBoxHeight, newW, newH);
    // Only thumbnails are kept: a box of another size decodes the file again.
    return !known || item.thumb.isNull() || newW != item.thumbWidth || newH != item.thumbHeight;
}

void ImageThumbsWin::refreshDisplay()
{
    mFillPending = false;
    resetFirstItem();
    ++mPassSerial;
    // The decodes of the pass before are of no more use: those not begun are skipped.
    callOffPass();
    mPassCancel = std::make_shared<std::atomic<bool>>(false);
    mAhead.clear();
    mFillNext = 1;
    mFilling = true;
    mFillOnWorkers = mDecodeInParallel && mPumpEvents && workerThreads() > 1;

    const int cells = int(mCells.size());
    if (mStatusBar) {
        if (!mBar)
            mBar = new QProgressBar(mStatusBar);
        const int h = std::max(1, mStatusBar->height() - 5);
        mBar->setGeometry(0, (mStatusBar->height() - h) / 2, std::min(100, mStatusBar->width() - 20), h);
        mBar->setTextVisible(false);
        mBar->setRange(1, std::max(1, cells));
        mBar->setValue(1);
        mBar->show();
    }
    // The files of the visible cells are decoded on the worker threads all at once, each
    // cell filled in order as its turn comes and its thumbnail is there.
    if (mFillOnWorkers)
        for (int i = 1; i <= cells; ++i)
            decodeAhead(i);
    fillCells();
}

void ImageThumbsWin::decodeAhead(int cell)
{
    const int n = mFirstItem - 1 + cell;
    if (n < 1 || n > mItemCounter || !needsDecode(mItems[size_t(n - 1)]))
        return;
    auto &slot = mAhead[cell];
    const QString path = mItems[size_t(n - 1)].path;
    if (slot && slot->path == path)
        return;
    slot = std::make_shared<DecodedAhead>();
    slot->path = path;
    const std::shared_ptr<DecodedAhead> ahead = slot;
    const std::shared_ptr<std::atomic<bool>> cancelled = mPassCancel;
    const unsigned pass = mPassSerial;
    const int boxW = mBoxWidth, boxH = mBoxHeight;
    const bool started = runOnWorker(
        this,
        [ahead, cancelled, path, boxW, boxH] {
            if (cancelled->load())
                return;
            // A page decodes all its files at once: a page of large photos would hold them all.
            // Each holds its room while it decodes, waiting for it when others hold the budget,
            // and its decoder draws on that room; one that could not fit even alone is not made.
            QString error;
            ahead->thumb = decodeWithinMemory(fittedPictureCost(path, boxW, boxH), [&] {
                return createFittedRgbFromFile(path, boxW, boxH, ahead->width, ahead->height, error);
            }, error, cancelled.get());
        },
        [this, ahead, pass] {
            ahead->ready = true;
            if (pass == mPassSerial && !mClosed)
                fillCells();
        });
    if (!started)
        mFillOnWorkers = false;
}

void ImageThumbsWin::fillCells()
{
    // The bound is read again at every step: a resize between steps lays the cells out anew
    // without a pass of its own, and this pass goes on over the new cells.
    while (mFilling && !mClosed && mFillNext <= int(mCells.size())) {
        const int i = mFillNext;
        const int n = mFirstItem - 1 + i;
        auto [cell, caption] = mCells[size_t(i - 1)];
        if (n < 1 || n > mItemCounter) {
            cell->hide();
            caption->hide();
            ++mFillNext;
            continue;
        }
        ThumbItem &item = mItems[size_t(n - 1)];
        bool decoded = false;
        if (needsDecode(item)) {
            if (mFillOnWorkers)
                decodeAhead(i);
            // A file the worker could not decode stays without a thumbnail: it is not tried
            // again here, on the window's thread.
            if (mFillOnWorkers) {
                const std::shared_ptr<DecodedAhead> ahead = mAhead[i];
                if (!ahead->ready)
                    return; // its done call goes on from here
                storeThumbnail(item, std::move(ahead->thumb), ahead->width, ahead->height);
                mAhead.erase(i);
            } else {
                loadThumbnail(item, mBoxWidth, mBoxHeight);
                decoded = true;
            }
        }
        cell->update(item.thumb, item.thumbWidth, item.thumbHeight, item.path);
        if (mBar)
            mBar->setValue(mBar->value() + 1);
        caption->update(item.caption);
        caption->setSelected(item.selected);
        cell->show();
        caption->show();
        ++mFillNext;
        // A file decoded here took a while: the next cell waits for the events that came
        // meanwhile, so the window answers between cells.
        if (decoded && mPumpEvents && mFillNext <= int(mCells.size())) {
            const unsigned pass = mPassSerial;
            QTimer::singleShot(0, this, [this, pass] {
                if (pass == mPassSerial && !mClosed)
                    fillCells();
            });
            return;
        }
    }
    endFill();
}

void ImageThumbsWin::endFill()
{
    if (!mFilling)
        return;
    mFilling = false;
    mAhead.clear();
    delete mBar;
    emit pageFilled();
}

void ImageThumbsWin::firstItemFromPosition(int position)
{
    // Position p shows the page whose first row is row p.
    mFirstItem = (position - 1) * mCurColumns + 1;
    if (mFirstItem < 1 || mFirstItem > mItemCounter)
        mFirstItem = 1;
}

void ImageThumbsWin::verticalScroll(int position)
{
    firstItemFromPosition(position);
    refreshDisplay();
}

void ImageThumbsWin::thumbsUp()
{
    const int current = mVScrollBar->value();
    const int position = std::max(1, current - mCurRows);
    if (position == current)
        return;
    firstItemFromPosition(position);
    arrangeControls(true);
    refreshDisplay();
    const QSignalBlocker block(mVScrollBar);
    mVScrollBar->setValue(position);
}

void ImageThumbsWin::thumbsDown()
{
    const int current = mVScrollBar->value();
    const int position = std::min(mVScrollBar->maximum(), current + mCurRows);
    if (position == current)
        return;
    firstItemFromPosition(position);
    refreshDisplay();
    const QSignalBlocker block(mVScrollBar);
    mVScrollBar->setValue(position);
}

void ImageThumbsWin::smallThumbnailSize()
{
    mBoxWidth = mBoxHeight = 50;
    mVSpacing = mHSpacing = 5;
    mSizeMode = SmallSize;
    arrangeControls(true);
}

void ImageThumbsWin::normalThumbnailSize()
{
    if (mSizeMode == NormalSize)
        return;
    mBoxWidth = mBoxHeight = 100;
    mVSpacing = mHSpacing = 10;
    mSizeMode = NormalSize;
    arrangeControls(true);
}

void ImageThumbsWin::largeThumbnailSize()
{
    mBoxWidth = mBoxHeight = 150;
    mVSpacing = mHSpacing = 10;
    mSizeMode = LargeSize;
    arrangeControls(true);
}

void ImageThumbsWin::customThumbnailSize(int height, int width)
{
    mSizeMode = CustomSize;
    mBoxHeight = height;
    mBoxWidth = width;
    arrangeControls(true);
}

QSize ImageThumbsWin::largestSpacing() const
{
    // The inverses of the column and row counts: one column needs width >= box + 3 x spacing,
    // one row height >= box + spacing + caption strip.
    const int horizontal = (width() - mBoxWidth) / 3;
    const int vertical = height() - mBoxHeight - mCaptionHeight - mCaptionGap;
    return QSize(std::max(1, horizontal), std::max(1, vertical));
}

void ImageThumbsWin::changeThumbsSpacing(int vertical, int horizontal)
{
    mVSpacing = vertical;
    mHSpacing = horizontal;
    arrangeControls(true);
}

void ImageThumbsWin::reportSelected()
{
    emit selectedCountReported(mSelCount);
}

void ImageThumbsWin::showItemSelected(int item, bool selected)
{
    const int pair = item - mFirstItem + 1;
    if (pair >= 1 && pair <= int(mCells.size()))
        mCells[size_t(pair - 1)].second->setSelected(selected);
}

void ImageThumbsWin::selectAll()
{
    resetFirstItem();
    for (int n = 1; n <= mItemCounter; ++n) {
        const bool was = mItems[size_t(n - 1)].selected;
        mItems[size_t(n - 1)].selected = true;
        if (!was)
            showItemSelected(n, true);
    }
    mSelCount = mItemCounter;
    reportSelected();
}

void ImageThumbsWin::unselectAll(bool noReport)
{
    resetFirstItem();
    for (int n = 1; n <= mItemCounter; ++n) {
        const bool was = mItems[size_t(n - 1)].selected;
        mItems[size_t(n - 1)].selected = false;
        if (was)
            showItemSelected(n, false);
    }
    mSelCount = 0;
    if (!noReport)
        reportSelected();
}

void ImageThumbsWin::invertSelection()
{
    resetFirstItem();
    mSelCount = 0;
    for (int n = 1; n <= mItemCounter; ++n) {
        ThumbItem &item = mItems[size_t(n - 1)];
        item.selected = !item.selected;
        mSelCount += item.selected ? 1 : 0;
        showItemSelected(n, item.selected);
    }
    reportSelected();
}

int ImageThumbsWin::findCaption(const QString &caption) const
{
    for (int n = 1; n <= mItemCounter; ++n)
        if (mItems[size_t(n - 1)].caption == caption)
            return n;
    return 0;
}

void ImageThumbsWin::mouseClickOnCaption(const QString &caption)
{
    const int n = findCaption(caption);
    if (n == 0)
        return;
    ThumbItem &item = mItems[size_t(n - 1)];
    item.selected = !item.selected;
    mSelCount += item.selected ? 1 : -1;
    showItemSelected(n, item.selected);
    reportSelected();
}

void ImageThumbsWin::mouseClickOnCaptionSingle(const QString &caption)
{
    const int n = findCaption(caption);
    if (n == 0)
        return;
    if (!mItems[size_t(n - 1)].selected) {
        unselectAll(true);
        mItems[size_t(n - 1)].selected = true;
        mSelCount = 1;
        showItemSelected(n, true);
    } else {
        mItems[size_t(n - 1)].selected = false;
        --mSelCount;
        showItemSelected(n, false);
    }
    reportSelected();
}

void ImageThumbsWin::mouseClickOnImage(const QString &path)
{
    new ViewerWin(window(), path);
}

QString ImageThumbsWin::cellFile(const WinSle *cell) const
{
    // Pair i shows item FIRSTITEM - 1 + i, as fillCells() fills it.
    for (size_t i = 0; i < mCells.size(); ++i) {
        if (mCells[i].first != cell)
            continue;
        const int n = mFirstItem + int(i);
        return n >= 1 && n <= mItemCounter ? mItems[size_t(n - 1)].path : QString();
    }
    return {};
}

QStringList ImageThumbsWin::getSelectedFiles() const
{
    QStringList files;
    for (const ThumbItem &item : mItems)
        if (item.selected)
            files << item.path;
    return files;
}

RgbImage ImageThumbsWin::duplicateRgbThumbHandle(const QString &path, int &width, int &height) const
{
    for (const ThumbItem &item : mItems) {
        if (item.path != path)
            continue;
        if (item.thumb.isNull())
            return RgbImage();
        RgbImage copy = item.thumb.clone();
        if (!copy.isNull()) {
            width = item.thumbWidth;
            height = item.thumbHeight;
        }
        return copy;
    }
    return RgbImage();
}

void ImageThumbsWin::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int barWidth = mVScrollBar->sizeHint().width();
    mVScrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    // The cells take their places at once, as empty frames where no thumbnail is yet; the
    // pass that fills them waits until the resize is over. Its pump would otherwise paint
    // the windows while they are still being laid out (leaving holes) and run clicks and
    // closes in the middle of the resize.
    if (layOut(false))
        scheduleRefresh();
}

void ImageThumbsWin::scheduleRefresh()
{
    if (mFillPending)
        return;
    mFillPending = true;
    QTimer::singleShot(0, this, [this] {
        // A pass that started meanwhile has filled the cells already.
        if (mFillPending && !mClosed)
            refreshDisplay();
    });
}

void ImageThumbsWin::scrollToRow(int position)
{
    // Through the scroll bar, so that its thumb and the page agree.
    mVScrollBar->setValue(std::clamp(position, mVScrollBar->minimum(), mVScrollBar->maximum()));
}

void ImageThumbsWin::wheelEvent(QWheelEvent *event)
{
    // One row per notch of the wheel; a touchpad's small steps add up to notches.
    mWheelRest += event->angleDelta().y();
    const int rows = mWheelRest / 120;
    mWheelRest -= rows * 120;
    if (rows != 0)
        scrollToRow(mVScrollBar->value() - rows);
    event->accept();
}

void ImageThumbsWin::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        scrollToRow(mVScrollBar->value() - 1);
        break;
    case Qt::Key_Down:
        scrollToRow(mVScrollBar->value() + 1);
        break;
    case Qt::Key_PageUp:
        thumbsUp();
        break;
    case Qt::Key_PageDown:
        thumbsDown();
        break;
    case Qt::Key_Home:
        scrollToRow(mVScrollBar->minimum());
        break;
    case Qt::Key_End:
        scrollToRow(mVScrollBar->maximum());
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ImageThumbsWin::closeEvent(QCloseEvent *event)
{
    mClosed = true;
    mFillPending = false;
    callOffPass();
    endFill();
    updateControlsArray(0);
    mItems.clear();
    mItemCounter = 0;
    QWidget::closeEvent(event);
}

void ImageThumbsWin::contextMenuEvent(QContextMenuEvent *event)
{
    if (mMenu)
        mMenu->popup(event->globalPos());
}

} // namespace gb
