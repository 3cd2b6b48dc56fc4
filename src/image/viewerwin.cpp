#include "image/viewerwin.h"
#include "resources/resourceclasses.h"

#include "common/messages.h"
#include "common/runonworker.h"
#include "common/waitsign.h"
#include "image/imageload.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/workcancel.h"
#include "platform/imagelib/operations/decimate.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace gb {

namespace {

// The part of a picture at x, y of w x h pixels, wrapped where it lies: nothing is copied.
QImage wrapPart(const RgbImage &img, int x, int y, int w, int h)
{
    return QImage(img.pixel(x, y), w, h, qsizetype(img.stride()), QImage::Format_RGB888);
}

// The text a failed opening shows: the reader's own where the file could not be had or the
// picture does not fit the memory limits; anything else is the file's content.
QString failureText(const QString &error)
{
    for (const int code : {ImgOutOfMemory, ImgFileOpen, ImgFileRead})
        if (error == getErrorMsg(code))
            return error;
    return QStringLiteral("Unsupported format or corrupted file.");
}

// The zoomed size of a picture at a step: its size times the step's factor, halves rounded
// up, at least 1.
QSize zoomed(QSize picture, int step)
{
    const int64_t k = 11 - step;
    return QSize(int(std::max<int64_t>(1, (picture.width() * k + 5) / 10)),
                 int(std::max<int64_t>(1, (picture.height() * k + 5) / 10)));
}

// Viewers whose picture is still being read (window's thread only).
int gOpenings = 0;

} // namespace

ViewerWin::ViewerWin(QWidget *owner, const QString &file)
    : QWidget(nullptr)
    , mOwner(owner)
    , mFile(file)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowIcon(ViewerIcon());
    setCursor(Pointer5());
    mHBar = new QScrollBar(Qt::Horizontal, this);
    mVBar = new QScrollBar(Qt::Vertical, this);
    mHBar->hide();
    mVBar->hide();
    connect(mHBar, &QScrollBar::valueChanged, this, &ViewerWin::horizontalScroll);
    connect(mVBar, &QScrollBar::valueChanged, this, &ViewerWin::verticalScroll);

    QMdiArea *area = owner ? owner->findChild<QMdiArea *>() : nullptr;
    if (area) {
        // A fixed frame with a close box only: no sizing, no maximise or minimise box.
        mSub = area->addSubWindow(this, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                            | Qt::MSWindowsFixedSizeDialogHint);
        mSub->setAttribute(Qt::WA_DeleteOnClose);
        mSub->installEventFilter(this);
    }
    if (owner && owner->metaObject()->indexOfMethod("add2Child(QWidget*)") >= 0)
        QMetaObject::invokeMethod(owner, "add2Child", Q_ARG(QWidget *, this));

    open();
}

ViewerWin::~ViewerWin()
{
    if (!mOpening)
        return;
    // Gone before its picture came: the decode stops, or its wait for room ends.
    --gOpenings;
    callOffWork(*mCalledOff);
}

int ViewerWin::openings()
{
    return gOpenings;
}

void ViewerWin::open()
{
    struct Read
    {
        RgbImage image;
        QString error;
    };
    auto read = std::make_shared<Read>();
    mCalledOff = std::make_shared<std::atomic<bool>>(false);
    mOpening = true;
    ++gOpenings;
    mWaitSign = std::make_unique<WaitSign>();
    // The Window list names the frame while it is hidden.
    if (mSub)
        mSub->setWindowTitle(mFile);
    const QString file = mFile;
    const QSize room = largestRoom();
    const std::shared_ptr<std::atomic<bool>> calledOff = mCalledOff;
    const QThread *windowThread = thread();
    runOnWorkerOrHere(
        this,
        [read, file, room, calledOff, windowThread] {
            // On a worker the decode waits for its room in the budget beside the other work
            // there, and stops once the viewer has gone; the window's thread never waits.
            const std::atomic<bool> *off = QThread::currentThread() == windowThread ? nullptr : calledOff.get();
            const WorkCancelScope scope(off);
            int width = 0, height = 0;
            read->image = decodeWithinMemory(memoryCost(file, room),
                                             [&] { return createRgbFromFile(file, width, height, read->error); },
                                             read->error, off);
        },
        [this, read] { opened(std::move(read->image), read->error); });
}

void ViewerWin::opened(RgbImage image, const QString &error)
{
    mOpening = false;
    --gOpenings;
    mWaitSign.reset();
    if (image.isNull()) {
        errorMsg(mOwner, QStringLiteral("[") + mFile + QStringLiteral("] ") + failureText(error));
        if (mSub)
            mSub->close();
        else
            close();
        return;
    }
    mImage = std::move(image);
    mStep = calculateWindowSize();
    view();
    mReady = true;
    if (mSub)
        mSub->show();
    else
        show();
}

QSize ViewerWin::largestPart(QSize picture, QSize room)
{
    // A part is the view and half a view each way, within its step; the view is never larger
    // than the room, and the largest step a part is rendered of is 90%.
    const QSize step = zoomed(picture, 2);
    return QSize(int(std::min<int64_t>(step.width(), 2 * int64_t(std::max(1, room.width())))),
                 int(std::min<int64_t>(step.height(), 2 * int64_t(std::max(1, room.height())))));
}

MemoryCost ViewerWin::memoryCost(const QString &file, QSize room)
{
    // Counted again whole where the file changed before its read: a picture of another size
    // has a part of another size beside it.
    return recountable([path = QFile::encodeName(file), room] {
        // The header is read once: the picture's count and its size come from the same read.
        const ItemCost described(describeImageSource(path.constData(), 0, 0));
        const MemoryCost picture = described.costOf([](const ItemCost &c) { return c.fitted(0, 0); });
        const ItemCost::Source &source = described.source();
        const QSize part = source.width > 0 && source.height > 0
                               ? largestPart(QSize(source.width, source.height), room)
                               : QSize(2 * std::max(1, room.width()), 2 * std::max(1, room.height()));
        return picture.beside(pictureFootprint(part.width(), part.height()));
    });
}

QSize ViewerWin::largestRoom() const
{
    const QScreen *screen = QApplication::primaryScreen();
    return getOwnerClientSize().expandedTo(screen ? screen->virtualSize() : QSize());
}

int ViewerWin::findZoomStep(double factor)
{
    // Steps 1..10 stand for 1.0, 0.9, ... 0.1; compare in tenths so that 0.5 is exactly 50%.
    const int tenths = int(factor * 10.0 + 1e-9);
    return std::clamp(11 - tenths, 1, 10);
}

QString ViewerWin::zoomCaption(int step)
{
    return QString::number((11 - step) * 10) + QLatin1Char('%');
}

QScrollBar *ViewerWin::horizontalBar() const
{
    return mHBar->isHidden() ? nullptr : mHBar;
}

QScrollBar *ViewerWin::verticalBar() const
{
    return mVBar->isHidden() ? nullptr : mVBar;
}

int ViewerWin::frameWidth() const
{
    return mSub ? style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, mSub) : 0;
}

int ViewerWin::captionHeight() const
{
    return mSub ? style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, mSub) : 0;
}

int ViewerWin::scrollExtent() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QSize ViewerWin::getOwnerClientSize() const
{
    if (mSub && mSub->mdiArea())
        return mSub->mdiArea()->viewport()->size();
    const QScreen *screen = QApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(800, 600);
}

QSize ViewerWin::zoomedSize(int step) const
{
    return zoomed(QSize(mImage.width(), mImage.height()), step);
}

int ViewerWin::calculateWindowSize() const
{
    const QSize offered = getOwnerClientSize();
    const int availW = offered.width() - 2 * frameWidth();
    const int availH = offered.height() - captionHeight() - 2 * frameWidth();
    if (mImage.height() <= availH && mImage.width() <= availW)
        return 1;
    return findZoomStep(std::min(double(availW) / mImage.width(), double(availH) / mImage.height()));
}

void ViewerWin::view()
{
    // Another step's part is of no more use.
    mPart = RgbImage();
    mPartStep = 0;
    adjustView();
    updateCaption();
}

void ViewerWin::adjustView()
{
    const QSize offered = getOwnerClientSize();
    const int frame = frameWidth();
    const int bar = scrollExtent();
    int maxW = offered.width() - 2 * frame - 5;
    int maxH = offered.height() - captionHeight() - 2 * frame;
    const QSize z = zoomedSize(mStep);
    const int zw = z.width(), zh = z.height();
    mOffsetX = mOffsetY = 1;
    bool hBar = false, vBar = false;
    if (zw <= maxW && zh <= maxH) {
        mViewWidth = zw;
        mViewHeight = zh;
    } else if (zw > maxW && zh > maxH) {
        hBar = vBar = true;
        maxW -= bar;
        maxH -= bar;
        mViewWidth = maxW;
        mViewHeight = maxH;
    } else if (zw > maxW) {
        hBar = true;
        maxH -= bar;
        mViewWidth = maxW;
        mViewHeight = zh;
        if (zh > maxH) {
            vBar = true;
            maxW -= bar;
            mViewWidth = maxW;
            mViewHeight = maxH;
        }
    } else {
        vBar = true;
        maxW -= bar;
        mViewHeight = maxH;
        mViewWidth = zw;
        if (zw > maxW) {
            hBar = true;
            maxH -= bar;
            mViewWidth = maxW;
            mViewHeight = maxH;
        }
    }
    mViewWidth = std::max(1, mViewWidth);
    mViewHeight = std::max(1, mViewHeight);
    // Each bar's last position shows the image's last column or row.
    {
        const QSignalBlocker bh(mHBar), bv(mVBar);
        mHBar->setRange(1, std::max(1, zw - mViewWidth + 1));
        mHBar->setPageStep(std::max(1, mViewWidth));
        mHBar->setValue(1);
        mVBar->setRange(1, std::max(1, zh - mViewHeight + 1));
        mVBar->setPageStep(std::max(1, mViewHeight));
        mVBar->setValue(1);
    }
    mHBar->setVisible(hBar);
    mVBar->setVisible(vBar);
    mHBar->setGeometry(0, mViewHeight, mViewWidth, bar);
    mVBar->setGeometry(mViewWidth, 0, bar, mViewHeight);

    const int clientW = mViewWidth + (vBar ? bar : 0);
    const int clientH = mViewHeight + (hBar ? bar : 0);
    mWindowWidth = std::max({40, clientW + 2 * frame, captionMinWidth()});
    mWindowHeight = clientH + captionHeight() + 2 * frame;
    setFixedSize(mWindowWidth - 2 * frame, clientH);
    // A window widened for its caption keeps the picture at the left, its bar at the right.
    mVBar->move(mWindowWidth - 2 * frame - bar, 0);
    centerWithinOwner();
    QWidget::update();
}

void ViewerWin::centerWithinOwner()
{
    const QSize offered = getOwnerClientSize();
    const int x = (offered.width() - 5 - mWindowWidth) / 2;
    const int y = (offered.height() - mWindowHeight) / 2;
    if (mSub) {
        mSub->resize(mWindowWidth, mWindowHeight);
        mSub->move(std::max(0, x), std::max(0, y));
    } else {
        move(std::max(0, x), std::max(0, y));
    }
}

QString ViewerWin::captionTail() const
{
    return QLatin1Char(' ') + zoomCaption(mStep) + QStringLiteral(" (") + QString::number(mImage.width())
           + QStringLiteral(" x ") + QString::number(mImage.height()) + QLatin1Char(')');
}

static QFontMetrics captionMetrics()
{
    // The font the MDI frame measures its title in; the style may draw it bold (Fusion does),
    // which is never narrower.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font);
}

int ViewerWin::captionRoom(int windowWidth) const
{
    // The frame's title bar: the style's label part of it, inside the frame's border, as the
    // frame measures it before it cuts a title short at the right; the styles draw the title
    // in that part less 14 pixels.
    QStyleOptionTitleBar option;
    option.initFrom(mSub);
    option.titleBarFlags = mSub->windowFlags();
    option.titleBarState = mSub->windowState();
    option.subControls = QStyle::SC_All;
    const int border = style()->styleHint(QStyle::SH_TitleBar_NoBorder, &option, mSub) ? 0 : 4;
    option.rect = QRect(border, border, windowWidth - 2 * border, captionHeight() - border);
    return style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, mSub).width() - 14;
}

int ViewerWin::captionMinWidth() const
{
    if (!mSub)
        return 0;
    // The buttons and margins of the title bar take the same room at any width.
    const int probe = 1000;
    const int chrome = probe - captionRoom(probe);
    return chrome + captionMetrics().horizontalAdvance(QChar(0x2026) + captionTail()) + 2;
}

QString ViewerWin::shownCaption() const
{
    const QString tail = captionTail();
    if (!mSub)
        return mFile + tail;
    const QFontMetrics metrics = captionMetrics();
    const int room = captionRoom(mWindowWidth) - metrics.horizontalAdvance(tail) - 2;
    if (metrics.horizontalAdvance(mFile) <= room)
        return mFile + tail;
    // The file's own name is worth more than its folders: those are shortened first.
    const int slash = int(mFile.lastIndexOf(QLatin1Char('/')));
    const QString name = mFile.mid(slash);
    const int folderRoom = room - metrics.horizontalAdvance(name);
    if (slash > 0 && folderRoom >= metrics.horizontalAdvance(QChar(0x2026)))
        return metrics.elidedText(mFile.left(slash), Qt::ElideMiddle, folderRoom) + name + tail;
    return metrics.elidedText(mFile, Qt::ElideMiddle, std::max(0, room)) + tail;
}

void ViewerWin::updateCaption()
{
    setWindowTitle(mFile + captionTail());
    // The frame took the whole caption from the viewer; it shows what its title bar has room for.
    if (mSub)
        mSub->setWindowTitle(shownCaption());
}

void ViewerWin::zoomIn()
{
    if (mStep > 1) {
        --mStep;
        view();
    }
}

void ViewerWin::zoomOut()
{
    if (mStep < 10) {
        ++mStep;
        view();
    }
}

void ViewerWin::horizontalScroll(int position)
{
    mOffsetX = position;
    QWidget::update();
}

void ViewerWin::verticalScroll(int position)
{
    mOffsetY = position;
    QWidget::update();
}

void ViewerWin::renderPart(const QRect &visible)
{
    // The old part goes first: the two are never held at once.
    mPart = RgbImage();
    mPartStep = 0;
    const QSize z = zoomedSize(mStep);
    const QRect part = visible.adjusted(-visible.width() / 2, -visible.height() / 2, visible.width() / 2,
                                        visible.height() / 2)
                           .intersected(QRect(QPoint(0, 0), z));
    RgbImage rendered = RgbImage::create(part.width(), part.height());
    if (rendered.isNull() || !isDecimateRgbPart(mImage, z.width(), z.height(), part.x(), part.y(), rendered))
        return;
    mPart = std::move(rendered);
    mPartRect = part;
    mPartStep = mStep;
}

void ViewerWin::drawImage(QPainter &painter)
{
    const QRect visible =
        QRect(mOffsetX - 1, mOffsetY - 1, mViewWidth, mViewHeight).intersected(QRect(QPoint(0, 0), zoomedSize(mStep)));
    if (visible.isEmpty())
        return;
    // Only what is in sight is converted for the screen, as it is painted.
    if (mStep == 1) {
        painter.drawImage(0, 0, wrapPart(mImage, visible.x(), visible.y(), visible.width(), visible.height()));
        return;
    }
    if (mPartStep != mStep || !mPartRect.contains(visible))
        renderPart(visible);
    // A step that could not be rendered shows white.
    if (mPartStep == mStep)
        painter.drawImage(0, 0, wrapPart(mPart, visible.x() - mPartRect.x(), visible.y() - mPartRect.y(),
                                         visible.width(), visible.height()));
}

void ViewerWin::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (mReady)
        drawImage(painter);
}

bool ViewerWin::eventFilter(QObject *watched, QEvent *event)
{
    // The frame is sized to the picture: a maximise (a double click on the caption, a window
    // arrangement) is undone as soon as it has happened.
    // The type first: the frame also reports to here while it is being destroyed.
    if (event->type() == QEvent::WindowStateChange && watched == mSub && mSub->isMaximized()) {
        QTimer::singleShot(0, this, [this] {
            if (mSub && mSub->isMaximized()) {
                mSub->showNormal();
                adjustView();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ViewerWin::wheelEvent(QWheelEvent *event)
{
    // The wheel scrolls the picture up and down (with Shift, or a sideways wheel, across),
    // three lines of 20 pixels to a notch.
    const QPoint delta = event->angleDelta();
    const bool across = delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    QScrollBar *bar = across ? mHBar : mVBar;
    const int notches = (across && delta.x() != 0 ? delta.x() : delta.y());
    if (bar->isHidden() || notches == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - notches * 60 / 120);
    event->accept();
}

void ViewerWin::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        zoomIn();
    else if (event->button() == Qt::RightButton)
        zoomOut();
}

} // namespace gb
