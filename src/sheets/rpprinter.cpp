#include "sheets/rpprinter.h"

#include "common/leftovers.h"
#include "common/messages.h"
#include "common/safefile.h"
#include "sheets/printhost.h"
#include "sheets/reportjob.h"

#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>
#include <memory>

namespace gb {

namespace {

// A4 portrait, in points, until a run tells the real paper.
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;

// Whole device pixels, halves away from zero.
double whole(double v)
{
    return std::round(v);
}

// Unit to device pixels: inch * ppi, cm * ppi / 2.54, mm * ppi / 25.4, character cells *
// the character size, any other code unchanged; then made whole.
double unitToDevice(int unit, double v, double ppi, int charSize)
{
    switch (unit) {
    case RpPrinter::Inch:
        return whole(v * ppi);
    case RpPrinter::Centimetre:
        return whole(v * ppi / 2.54);
    case RpPrinter::Millimetre:
        return whole(v * ppi / 25.4);
    case RpPrinter::CharacterCell:
        return whole(v * charSize);
    }
    return whole(v);
}

// The reverse, keeping the fraction. A character size of 0 (no font yet) leaves the value.
double deviceToUnit(int unit, double v, double ppi, int charSize)
{
    switch (unit) {
    case RpPrinter::Inch:
        return v / ppi;
    case RpPrinter::Centimetre:
        return v / ppi * 2.54;
    case RpPrinter::Millimetre:
        return v / ppi * 25.4;
    case RpPrinter::CharacterCell:
        return charSize ? v / charSize : v;
    }
    return v;
}

// Unit to inches for the margins; inches and unknown codes pass unchanged.
double unitToInches(int unit, double v, double ppi, int charSize)
{
    switch (unit) {
    case RpPrinter::DevicePixel:
        return v / ppi;
    case RpPrinter::Centimetre:
        return v / 2.54;
    case RpPrinter::Millimetre:
        return v / 25.4;
    case RpPrinter::CharacterCell:
        return v * charSize / ppi;
    }
    return v;
}

double inchesToUnit(int unit, double v, double ppi, int charSize)
{
    switch (unit) {
    case RpPrinter::DevicePixel:
        return whole(v * ppi);
    case RpPrinter::Centimetre:
        return v * 2.54;
    case RpPrinter::Millimetre:
        return v * 25.4;
    case RpPrinter::CharacterCell:
        return charSize ? v * ppi / charSize : v;
    }
    return v;
}

// The bytes of a printout into a file on their way into its pending file. The PDF engine
// goes on after a write that failed and ends as if all was well; this device remembers
// the failure, and takes no byte after it. It cannot seek: the engine writes straight on.
class PendingFileDevice : public QIODevice
{
public:
    explicit PendingFileDevice(PendingFile &file) : mFile(file) {}

    bool failed() const { return mFailed; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        mFailed = mFailed || !mFile.write(data, size);
        return mFailed ? -1 : size;
    }

private:
    PendingFile &mFile;
    bool mFailed = false;
};

} // namespace

RpPrinter::RpPrinter(QWidget *owner, ReportJob *job)
    : mOwner(owner), mJob(job), mPaperWidth(kA4Width), mPaperHeight(kA4Height)
{
    createFont();
}

RpPrinter::~RpPrinter() = default;

bool RpPrinter::isValid() const
{
    return printHost().isValid();
}

bool RpPrinter::print(const QString &documentName)
{
    return printHost().print(*this, mOwner, documentName);
}

bool RpPrinter::printPreview(const QString &caption)
{
    return printHost().preview(*this, mOwner, caption);
}

bool RpPrinter::run(QPrinter &printer, RunState state)
{
    if (!mJob || mState != Idle)
        return false;
    mAborted = false;
    // The device places everything itself, margins included, on the whole sheet.
    printer.setFullPage(true);
    printer.setPageOrientation(mLandScape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A preview's printer is left as its host set it up.
    const QString target = state == Previewing ? QString() : printer.outputFileName();
    if (!target.isEmpty())
        return runIntoFile(printer, target, state);
    return paintPages(printer, state);
}

// A file printed to is never seen half-written, and a run that is aborted or fails leaves
// it as it was. The pages go to a PDF written under a temporary name beside it, through a
// device that sees every write, with the printer's paper, resolution and names; the file is
// forced to disk and then takes its name. A failure ends in the error box of a file write.
bool RpPrinter::runIntoFile(QPrinter &printer, const QString &target, RunState state)
{
    // A printout killed before has left its temporary file here; it goes now.
    removeDeadLeftovers(QFileInfo(target).absolutePath(), Leftover::Write);
    PendingFile pending(target);
    if (!pending.isOpen()) {
        errorMsg(mOwner, fileCreateErrorText(target, pending.errorString()));
        return false;
    }
    PendingFileDevice device(pending);
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    bool painted = false;
    bool whole = true;
    if (printer.colorMode() == QPrinter::GrayScale) {
        painted = paintGrayThrough(printer, target, device, state, whole);
    } else {
        QPdfWriter pdf(&device);
        pdf.setPdfVersion(printer.pdfVersion());
        pdf.setTitle(printer.docName());
        pdf.setCreator(printer.creator());
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        painted = paintPages(pdf, state);
    }
    device.close();
    // An aborted run ends quietly; its temporary file goes with the pending file.
    if (mAborted)
        return false;
    QString why;
    if (device.failed())
        why = pending.errorString();
    else if (!painted)
        why = QStringLiteral("the pages could not be completed");
    else if (!whole)
        why = QStringLiteral("the printout was cut short");
    else if (!pending.commit(PendingFile::Replace::IfFound, true))
        why = pending.errorString();
    if (why.isEmpty())
        return true;
    errorMsg(mOwner, fileSaveErrorText(target + QStringLiteral(" - ") + why));
    return false;
}

// Only the printer's own PDF engine makes gray pages, and it writes through a handle of its
// own that drops write errors. So a gray printout is made into a scratch file first and
// copied through device, which sees every write; the scratch file counts as whole only when
// it ends as every PDF does, since a write it lost on a full disk cuts it short. whole is
// false when it did not.
//
// The scratch file is a second pending file of the target's that never takes its name: it
// sits beside the target under a name that carries this process, locked while it lives, so
// the sweep of the next printout there removes it when this one is killed; and the
// temporary folder, which may be gone, plays no part.
bool RpPrinter::paintGrayThrough(QPrinter &printer, const QString &target, QIODevice &device, RunState state,
                                 bool &whole)
{
    const PendingFile scratch(target);
    if (!scratch.isOpen())
        return false;
    const QString staged = QFile::decodeName(scratch.tempPath());
    printer.setOutputFileName(staged);
    const bool painted = paintPages(printer, state);
    printer.setOutputFileName(target);
    if (!painted || mAborted)
        return painted;
    QFile file(staged);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray tail;
    for (;;) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (device.write(chunk) != chunk.size())
            return true; // the device remembers why
        tail = (tail + chunk).right(64);
    }
    whole = file.error() == QFileDevice::NoError && tail.trimmed().endsWith("%%EOF");
    return true;
}

// The page loop on device. False when the device could not be painted on or did not end
// its painting, or the job aborted the run.
bool RpPrinter::paintPages(QPagedPaintDevice &device, RunState state)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRectF paper = device.pageLayout().fullRect(QPageLayout::Point);
    mPaperWidth = paper.width();
    mPaperHeight = paper.height();
    mScaleX = device.logicalDpiX() / mPpiX;
    mScaleY = device.logicalDpiY() / mPpiY;
    mPainter = &painter;
    mState = state == Idle ? Printing : state;
    mMarkers.clear();
    mPageCount = 0;
    mAborted = false;
    applyOrigin();

    mJob->printStart(*this);
    for (int n = 1; n <= kMaxPages; ++n) {
        if (n > 1)
            device.newPage();
        int page = n;
        mCurrentPage = n;
        mCurrentPage = callPrintSetPage(page);
        callPrintPageHeader();
        ++mPageCount;
        const int answer = mJob->printPageBody(*this);
        mAborted = answer == ReportJob::kAborted;
        if (answer != ReportJob::kMorePages)
            break;
    }
    mJob->printEnd();

    const bool ended = painter.end();
    mPainter = nullptr;
    mState = Idle;
    return ended && !mAborted;
}

int RpPrinter::callPrintSetPage(int &pageNumber)
{
    mPRow = 0;
    mPCol = 0;
    if (mPainter)
        mPainter->setFont(mFont);
    return mJob->printSetPage(*this, pageNumber);
}

int RpPrinter::callPrintPageHeader()
{
    mPRow = 0;
    mPCol = 0;
    return mJob->printPageHeader(*this);
}

// The painter works in device pixels of the print area: scaled from the 96-dpi page onto
// the printer and moved to the top-left corner inside the margins.
void RpPrinter::applyOrigin()
{
    if (!mPainter)
        return;
    const double left = mLeftMargin * mPpiX;
    const double top = mTopMargin * mPpiY;
    mPainter->setWorldTransform(QTransform(mScaleX, 0, 0, mScaleY, mScaleX * left, mScaleY * top));
}

bool RpPrinter::setUnitOfMeasure(int code)
{
    mUnit = code;
    return true;
}

void RpPrinter::setResolution(double ppiX, double ppiY)
{
    if (ppiX > 0 && ppiY > 0) {
        mPpiX = ppiX;
        mPpiY = ppiY;
        createFont();
    }
}

double RpPrinter::xlateHUnitOfMeasure2Logical(double v) const { return unitToDevice(mUnit, v, mPpiX, mAvgCharWidth); }
double RpPrinter::xlateVUnitOfMeasure2Logical(double v) const { return unitToDevice(mUnit, v, mPpiY, mCharHeight); }
double RpPrinter::xlateHLogical2UnitOfMeasure(double v) const { return deviceToUnit(mUnit, v, mPpiX, mAvgCharWidth); }
double RpPrinter::xlateVLogical2UnitOfMeasure(double v) const { return deviceToUnit(mUnit, v, mPpiY, mCharHeight); }
double RpPrinter::xlateHUnitOfMeasure2Inches(double v) const { return unitToInches(mUnit, v, mPpiX, mAvgCharWidth); }
double RpPrinter::xlateVUnitOfMeasure2Inches(double v) const { return unitToInches(mUnit, v, mPpiY, mCharHeight); }
double RpPrinter::xlateHInches2UnitOfMeasure(double v) const { return inchesToUnit(mUnit, v, mPpiX, mAvgCharWidth); }
double RpPrinter::xlateVInches2UnitOfMeasure(double v) const { return inchesToUnit(mUnit, v, mPpiY, mCharHeight); }

double RpPrinter::topMargin() const { return xlateVInches2UnitOfMeasure(mTopMargin); }
double RpPrinter::bottomMargin() const { return xlateVInches2UnitOfMeasure(mBottomMargin); }
double RpPrinter::leftMargin() const { return xlateHInches2UnitOfMeasure(mLeftMargin); }
double RpPrinter::rightMargin() const { return xlateHInches2UnitOfMeasure(mRightMargin); }

// Margins set during a page take effect at once, so a header may set them before it draws.
void RpPrinter::setTopMargin(double v)
{
    mTopMargin = xlateVUnitOfMeasure2Inches(v);
    applyOrigin();
}

void RpPrinter::setBottomMargin(double v)
{
    mBottomMargin = xlateVUnitOfMeasure2Inches(v);
}

void RpPrinter::setLeftMargin(double v)
{
    mLeftMargin = xlateHUnitOfMeasure2Inches(v);
    applyOrigin();
}

void RpPrinter::setRightMargin(double v)
{
    mRightMargin = xlateHUnitOfMeasure2Inches(v);
}

int RpPrinter::logPrintAreaWidth() const
{
    // Outside a run the orientation is not yet applied to the stored (portrait) paper.
    const double paper = (mState == Idle && mLandScape) ? mPaperHeight : mPaperWidth;
    return int(std::lround((paper / 72.0 - mLeftMargin - mRightMargin) * mPpiX));
}

int RpPrinter::logPrintAreaLength() const
{
    const double paper = (mState == Idle && mLandScape) ? mPaperWidth : mPaperHeight;
    return int(std::lround((paper / 72.0 - mTopMargin - mBottomMargin) * mPpiY));
}

double RpPrinter::printAreaWidth() const { return xlateHLogical2UnitOfMeasure(logPrintAreaWidth()); }
double RpPrinter::printAreaLength() const { return xlateVLogical2UnitOfMeasure(logPrintAreaLength()); }

double RpPrinter::pRow() const { return xlateVLogical2UnitOfMeasure(mPRow); }
double RpPrinter::pCol() const { return xlateHLogical2UnitOfMeasure(mPCol); }
void RpPrinter::setPRow(double v) { mPRow = int(xlateVUnitOfMeasure2Logical(v)); }
void RpPrinter::setPCol(double v) { mPCol = int(xlateHUnitOfMeasure2Logical(v)); }
double RpPrinter::nextPRow() const { return pRow() + avgCharHeight(); }
double RpPrinter::avgCharHeight() const { return xlateVLogical2UnitOfMeasure(mCharHeight); }
double RpPrinter::avgCharWidth() const { return xlateHLogical2UnitOfMeasure(mAvgCharWidth); }

RpPrinter &RpPrinter::setFont(const QString &face, double pointSize, bool bold, bool italic, bool underline,
                              int orientation, int escapement)
{
    mFace = face;
    mPointSize = pointSize;
    mBold = bold;
    mItalic = italic;
    mUnderline = underline;
    mOrientation = orientation;
    mEscapement = escapement;
    createFont();
    return *this;
}

// The font is sized in pixels of the logical page, -(points * ppi / 72) made whole, so the
// painter's scale carries it onto the printer like every other coordinate. Its average
// width follows the usual rule for proportional fonts (width + width / 2).
bool RpPrinter::createFont()
{
    QFont font(mFace);
    font.setPixelSize(std::max(1, int(std::lround(mPointSize * mPpiY / 72.0))));
    font.setWeight(mBold ? QFont::Bold : QFont::Normal);
    font.setItalic(mItalic);
    font.setUnderline(mUnderline);
    mFont = font;
    if (mPainter)
        mPainter->setFont(mFont);

    const QFontMetricsF metrics(mFont);
    int width = int(std::lround(metrics.averageCharWidth()));
    if (!QFontInfo(mFont).fixedPitch())
        width += width / 2;
    mAvgCharWidth = width;
    mCharHeight = int(std::lround(metrics.height() + metrics.leading()));
    return true;
}

double RpPrinter::getTextLength(const QString &text) const
{
    if (mState == Idle)
        return 0;
    return xlateHLogical2UnitOfMeasure(QFontMetricsF(mFont).horizontalAdvance(text));
}

QString RpPrinter::elidedText(const QString &text, double width) const
{
    if (mState == Idle)
        return text;
    return QFontMetricsF(mFont).elidedText(text, Qt::ElideRight, xlateHUnitOfMeasure2Logical(width));
}

QString RpPrinter::getTextFace() const
{
    if (mState == Idle)
        return QString();
    return QFontInfo(mFont).family().left(79);
}

} // namespace gb
