#include "common/leftovers.h"
#include "common/messages.h"
#include "common/safefile.h"
#include "platform/imagelib/rgbimage.h"
#include "sheets/printfixture.h"
#include "sheets/pdftools.h"
#include "sheets/reportjob.h"
#include "sheets/rpprinter.h"
#include "support/freshchild.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using gb::ReportJob;
using gb::RpPrinter;

namespace {

// A job whose pages are drawn by a function of the page number; it records the calls.
class DrawingJob : public ReportJob
{
public:
    int pages = 1;
    std::function<void(RpPrinter &, int)> body;
    QStringList calls;
    double rowAtSetPage = -1, colAtSetPage = -1, rowAtHeader = -1;

    int printStart(RpPrinter &d) override
    {
        calls << "start";
        d.setUnitOfMeasure(RpPrinter::DevicePixel);
        return -1;
    }
    int printSetPage(RpPrinter &d, int &page) override
    {
        calls << QString("set %1").arg(page);
        rowAtSetPage = d.pRow();
        colAtSetPage = d.pCol();
        return page;
    }
    int printPageHeader(RpPrinter &d) override
    {
        calls << "header";
        rowAtHeader = d.pRow();
        return -1;
    }
    int printPageBody(RpPrinter &d) override
    {
        calls << "body";
        if (body)
            body(d, d.currentPageNumber());
        // Leave the cursor somewhere, so the next page must reset it.
        d.setPRow(123);
        d.setPCol(45);
        return d.currentPageNumber() < pages ? kMorePages : kLastPage;
    }
    int printEnd() override
    {
        calls << "end";
        return -1;
    }
};

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

using PrintToPdf = gbtest::PrintToPdf;
using gbtest::entriesOf;
using gbtest::FileSizeLimit;
using gbtest::noise;

TEST(RpPrinter, NewDeviceAndConversions)
{
    DrawingJob job;
    RpPrinter d(nullptr, &job);
    EXPECT_EQ(d.unitOfMeasure(), RpPrinter::Inch);
    EXPECT_EQ(d.font().family(), "Arial");
    EXPECT_EQ(d.font().pixelSize(), 16); // 12 points on the 96-dpi page
    EXPECT_FALSE(d.font().bold());
    EXPECT_EQ(d.pRow(), 0);
    EXPECT_EQ(d.pCol(), 0);
    // Outside a run the text members answer nothing.
    EXPECT_EQ(d.getTextLength("abc"), 0);
    EXPECT_EQ(d.getTextFace(), "");

    d.setResolution(600, 600);
    d.setUnitOfMeasure(RpPrinter::DevicePixel);
    d.setLeftMargin(10);
    d.setTopMargin(20);
    EXPECT_DOUBLE_EQ(d.xlateHUnitOfMeasure2Inches(10), 10.0 / 600);
    EXPECT_DOUBLE_EQ(d.leftMargin(), 10);
    EXPECT_DOUBLE_EQ(d.topMargin(), 20);

    d.setUnitOfMeasure(RpPrinter::Centimetre);
    d.setPCol(1.27);
    EXPECT_DOUBLE_EQ(d.xlateHUnitOfMeasure2Logical(1.27), 300);
    EXPECT_NEAR(d.pCol(), 1.27, 1e-12);
    d.setPRow(2.54);
    const double row = d.pRow();
    EXPECT_NEAR(d.nextPRow(), row + d.avgCharHeight(), 1e-12);
    EXPECT_EQ(d.pRow(), row);

    struct {
        int unit;
        double value, pixels;
    } rows[] = {{1, 0.5, 300}, {3, 25.4, 600}, {5, 17.4, 17}, {5, 17.5, 18}, {9, 7.25, 7}};
    for (const auto &r : rows) {
        d.setUnitOfMeasure(r.unit);
        EXPECT_DOUBLE_EQ(d.xlateVUnitOfMeasure2Logical(r.value), r.pixels) << r.unit << " " << r.value;
    }
    // In character cells the font's own cell is the unit.
    d.setUnitOfMeasure(RpPrinter::CharacterCell);
    EXPECT_DOUBLE_EQ(d.avgCharWidth(), 1);
    EXPECT_DOUBLE_EQ(d.avgCharHeight(), 1);
    d.setUnitOfMeasure(RpPrinter::DevicePixel);
    const double cellWidth = d.avgCharWidth();
    d.setUnitOfMeasure(RpPrinter::CharacterCell);
    EXPECT_DOUBLE_EQ(d.xlateHUnitOfMeasure2Logical(3), 3 * cellWidth);
    d.setUnitOfMeasure(9);
    // An unknown unit converts nothing.
    EXPECT_DOUBLE_EQ(d.xlateVLogical2UnitOfMeasure(7.25), 7.25);
    EXPECT_DOUBLE_EQ(d.xlateVUnitOfMeasure2Inches(7.25), 7.25);
}

TEST_F(PrintToPdf, PageLoopCallsBackInOrderAndResetsTheCursor)
{
    DrawingJob job;
    job.pages = 3;
    job.body = [](RpPrinter &d, int page) { d.textOut(10, 10, QString("Body of page %1").arg(page)); };
    RpPrinter d(nullptr, &job);
    ASSERT_TRUE(d.isValid());
    ASSERT_TRUE(d.print("Print"));

    EXPECT_EQ(job.calls, QStringList({"start", "set 1", "header", "body", "set 2", "header", "body", "set 3", "header",
                                      "body", "end"}));
    EXPECT_EQ(job.rowAtSetPage, 0);
    EXPECT_EQ(job.colAtSetPage, 0);
    EXPECT_EQ(job.rowAtHeader, 0);
    EXPECT_EQ(gbtest::pdfPageCount(pdf), 3);
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(gbtest::pdfText(pdf, p).contains(QString("Body of page %1").arg(p)));
    EXPECT_EQ(host.requests.at(0).name, "Print");
    EXPECT_FALSE(host.requests.at(0).preview);
}

TEST_F(PrintToPdf, PreviewRunsTheJobAgainEachTime)
{
    DrawingJob job;
    job.pages = 2;
    RpPrinter d(nullptr, &job);
    ASSERT_TRUE(d.printPreview("Preview"));
    EXPECT_EQ(job.calls.count("start"), 2);
    EXPECT_EQ(job.calls.count("end"), 2);
    EXPECT_EQ(host.requests.at(0).pages, 2);
    EXPECT_TRUE(host.requests.at(0).preview);
}

TEST_F(PrintToPdf, RunsThatNeverEndAreCut)
{
    DrawingJob job;
    job.pages = 1 << 30;
    RpPrinter d(nullptr, &job);
    host.resolution = 72;
    ASSERT_TRUE(d.print("Print"));
    EXPECT_EQ(d.pageCount(), RpPrinter::kMaxPages);
}

TEST_F(PrintToPdf, ShapesAndImagesLandOnTheirPixels)
{
    const QString bitmap = gbtest::writeImage(dir + "/green.png", 30, 20, 0x00FF00);
    DrawingJob job;
    job.body = [bitmap](RpPrinter &d, int) {
        d.setLeftMargin(10);
        d.setTopMargin(20);
        d.drawRectangle(10, 10, 49, 59);                                  // outline only
        d.drawRectangle(100, 10, 139, 59, 1, 0, Qt::black, -1, Qt::blue); // filled solid
        d.drawLine(200, 10, 200, 109, 3);                                 // three pixels wide
        d.drawRectangle(100, 200, 199, 299, 1, 0, Qt::black, 3, Qt::green); // hatched
        gb::RgbImage red = gb::RgbImage::filled(20, 10, 255, 0, 0);
        d.drawRgb(red, 300, 400, 20, 10);
        d.drawBmp(500, 100, bitmap);          // own size, 30 x 20
        d.drawBmp(600, 100, bitmap, 40, 60);  // stretched to 60 x 40
        d.drawBmp(700, 100, bitmap + ".gone"); // nothing
    };
    RpPrinter d(nullptr, &job);
    ASSERT_TRUE(d.print("Print"));
    const QImage page = gbtest::pdfPageImage(pdf, 1);
    ASSERT_FALSE(page.isNull());
    // The outline covers rows 10..49 and columns 10..59 of the print area, whose origin is
    // at (10, 20) of the page.
    EXPECT_TRUE(gbtest::pixelNear(page, 20, 30, qRgb(0, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 69, 69, qRgb(0, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 40, 50, qRgb(255, 255, 255)));
    EXPECT_TRUE(gbtest::pixelNear(page, 70, 70, qRgb(255, 255, 255)));
    EXPECT_TRUE(gbtest::pixelNear(page, 19, 29, qRgb(255, 255, 255)));
    EXPECT_TRUE(gbtest::pixelNear(page, 40, 140, qRgb(0, 0, 255)));
    // A 3-pixel line is black one pixel either side of its middle.
    EXPECT_TRUE(gbtest::pixelNear(page, 50, 219, qRgb(0, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 50, 221, qRgb(0, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 50, 224, qRgb(255, 255, 255)));
    // A hatch leaves white between its lines.
    int green = 0, white = 0;
    for (int y = 125; y < 195; ++y)
        for (int x = 215; x < 285; ++x) {
            green += gbtest::pixelNear(page, x, y, qRgb(0, 255, 0), 80);
            white += gbtest::pixelNear(page, x, y, qRgb(255, 255, 255));
        }
    EXPECT_GT(green, 200);
    EXPECT_GT(white, 1000);
    // The image at its own size.
    EXPECT_TRUE(gbtest::pixelNear(page, 310, 420, qRgb(255, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 329, 429, qRgb(255, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 331, 431, qRgb(255, 255, 255)));
    // Image files at their own size and stretched.
    EXPECT_TRUE(gbtest::pixelNear(page, 110 + 28, 520 + 18, qRgb(0, 255, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 110 + 32, 520 + 10, qRgb(255, 255, 255)));
    EXPECT_TRUE(gbtest::pixelNear(page, 110 + 58, 620 + 38, qRgb(0, 255, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 110 + 62, 620 + 10, qRgb(255, 255, 255)));
    EXPECT_EQ(std::count_if(d.markers().begin(), d.markers().end(), [](const auto &m) { return m.tag == 999999; }), 3);
}

TEST_F(PrintToPdf, TextMarkersAndCursor)
{
    DrawingJob job;
    double colAfterRight = 0, rowAfterBox = 0, colAfterBox = 0, textLength = 0;
    QString face;
    job.body = [&](RpPrinter &d, int) {
        d.setFont("Courier New", 10, true);
        face = d.getTextFace();
        textLength = d.getTextLength("Right");
        d.textOut(50, 300, "Right", 2);
        colAfterRight = d.pCol();
        d.drawText(100, 20, "Boxed words", 30, 200, 1);
        rowAfterBox = d.pRow();
        colAfterBox = d.pCol();
    };
    RpPrinter d(nullptr, &job);
    ASSERT_TRUE(d.print("Print"));
    EXPECT_EQ(face, "Liberation Mono");
    EXPECT_GT(textLength, 0);
    // Right alignment still moves the cursor by the text's width from the given column.
    EXPECT_NEAR(colAfterRight, 300 + textLength, 1.0);
    EXPECT_EQ(colAfterBox, 20 + 200);
    EXPECT_EQ(rowAfterBox, 100 + 31 - d.avgCharHeight() - 1);

    const auto &m = d.markers();
    ASSERT_EQ(m.size(), 4u);
    for (size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(m[i].tag, 65534);
        EXPECT_EQ(m[i + 1].tag, 65535);
        EXPECT_EQ(m[i].column, m[i + 1].column);
        EXPECT_EQ(m[i].row, m[i + 1].row);
        EXPECT_EQ(m[i].width, m[i + 1].width);
        EXPECT_EQ(m[i].height, m[i + 1].height);
    }
    EXPECT_EQ(m[0].alignment, 2);
    EXPECT_EQ(m[0].width, int(d.avgCharWidth()) * 5 + 1);
    EXPECT_EQ(m[2].alignment, 1);
    EXPECT_EQ(m[2].width, 201);
    const QString text = gbtest::pdfText(pdf, 1);
    EXPECT_TRUE(text.contains("Right"));
    EXPECT_TRUE(text.contains("Boxed words"));
}

TEST(RpPrinter, HeadlessHostHasNoPrinter)
{
    DrawingJob job;
    RpPrinter d(nullptr, &job);
    EXPECT_FALSE(d.isValid());
    EXPECT_FALSE(d.print("Print"));
    EXPECT_TRUE(job.calls.isEmpty());
}

TEST_F(PrintToPdf, LayoutsScaleFromTheLogicalPage)
{
    // On a 192-dpi logical page every pixel of the layout is half a pixel at 96 dpi.
    DrawingJob job;
    job.body = [](RpPrinter &d, int) {
        d.setLeftMargin(0);
        d.setTopMargin(0);
        d.drawRectangle(100, 100, 299, 299, 1, 0, Qt::black, -1, Qt::red);
    };
    RpPrinter d(nullptr, &job);
    d.setResolution(192, 192);
    ASSERT_TRUE(d.print("Print"));
    const QImage page = gbtest::pdfPageImage(pdf, 1);
    EXPECT_TRUE(gbtest::pixelNear(page, 75, 75, qRgb(255, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 148, 148, qRgb(255, 0, 0)));
    EXPECT_TRUE(gbtest::pixelNear(page, 153, 153, qRgb(255, 255, 255)));
    EXPECT_TRUE(gbtest::pixelNear(page, 47, 75, qRgb(255, 255, 255)));
    // The A4 print area, less the right margin of half an inch, counts 192 pixels an inch.
    EXPECT_EQ(d.logPrintAreaWidth(), int(std::lround((595.28 / 72.0 - 0.5) * 192)));
}

TEST_F(PrintToPdf, EscapementTurnsTheLine)
{
    // A line at 90 degrees runs upwards from its reference point.
    DrawingJob job;
    job.body = [](RpPrinter &d, int) {
        d.setLeftMargin(0);
        d.setTopMargin(0);
        d.setFont("Arial", 20, true, false, false, 0, 900);
        d.textOut(400, 100, "MMMMMMMM");
    };
    RpPrinter d(nullptr, &job);
    ASSERT_TRUE(d.print("Print"));
    const QImage page = gbtest::pdfPageImage(pdf, 1);
    auto inkIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += !gbtest::pixelNear(page, x, y, qRgb(255, 255, 255), 60);
        return n;
    };
    EXPECT_GT(inkIn(95, 140, 250, 400), 200);
    EXPECT_EQ(inkIn(150, 400, 380, 440), 0);
}

// A printout into a file that cannot be written whole (here the file may not grow past a
// limit, as on a nearly full disk: the write that crosses it fails) leaves the file as it
// was, or none, and no temporary file, and ends in an error box that names the file. The
// same printout with room is whole.
TEST_F(PrintToPdf, APrintoutIntoAFileIsKeptOnlyWhenComplete)
{
    DrawingJob job;
    job.pages = 3;
    const gb::RgbImage picture = noise(150, 150); // about 67 KB a page
    job.body = [&picture](RpPrinter &d, int page) {
        d.textOut(10, 10, QString("Page %1").arg(page));
        d.drawRgb(picture, 10, 40, 150, 150);
    };
    const struct {
        const char *name;
        rlim_t room;
        QByteArray before;
    } rows[] = {
        {"over a printout, room for a page", 80000, "%PDF the printout before"},
        {"new, room for a page", 80000, {}},
        {"over a printout, room for little", 8000, "%PDF the printout before"},
        {"new, no room", 0, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(pdf);
        if (!row.before.isEmpty()) {
            ASSERT_TRUE(gbtest::writeFile(pdf, row.before));
        }
        ui.boxes.clear();
        RpPrinter d(nullptr, &job);
        {
            FileSizeLimit limit(row.room);
            ASSERT_TRUE(limit.isSet());
            EXPECT_FALSE(d.print("Print"));
        }
        EXPECT_EQ(d.pageCount(), 3);
        EXPECT_EQ(QFile::exists(pdf), !row.before.isEmpty());
        EXPECT_EQ(gbtest::readFile(pdf), row.before);
        EXPECT_EQ(entriesOf(dir), row.before.isEmpty() ? QStringList{} : QStringList{"out.pdf"});
        EXPECT_EQ(ui.boxTexts(), QStringList{gb::fileSaveErrorText(pdf + " - " + systemText(EFBIG))});
        EXPECT_EQ(ui.boxes.at(0).caption, "Error");
    }

    ui.boxes.clear();
    RpPrinter d(nullptr, &job);
    ASSERT_TRUE(d.print("Print"));
    EXPECT_EQ(gbtest::pdfPageCount(pdf), 3);
    EXPECT_TRUE(gbtest::pdfText(pdf, 3).contains("Page 3"));
    // The limits above were all too small for it.
    EXPECT_GT(QFileInfo(pdf).size(), 80000);
    EXPECT_EQ(entriesOf(dir), QStringList{"out.pdf"});
    EXPECT_TRUE(ui.boxes.empty());
}

// Gray pages come from the printer's own engine, through a scratch file: the printout is
// gray, and one that the scratch file or the target could not hold whole is not kept.
TEST_F(PrintToPdf, AGrayPrintoutIntoAFileIsGrayAndKeptOnlyWhenComplete)
{
    host.grayScale = true;
    DrawingJob job;
    job.body = [](RpPrinter &d, int) {
        d.setLeftMargin(10);
        d.setTopMargin(20);
        d.drawRgb(gb::RgbImage::filled(20, 10, 255, 0, 0), 300, 400, 20, 10);
        d.drawRgb(noise(150, 150), 10, 40, 150, 150);
    };
    const auto scratchFolders = [] {
        return QDir(QDir::tempPath()).entryList({"glimmerbox-print-*"}, QDir::Dirs | QDir::Hidden);
    };
    const QStringList scratchBefore = scratchFolders();
    {
        RpPrinter d(nullptr, &job);
        ASSERT_TRUE(d.print("Print"));
    }
    const QImage page = gbtest::pdfPageImage(pdf, 1);
    ASSERT_FALSE(page.isNull());
    const QRgb red = page.pixel(310, 420);
    EXPECT_NEAR(qRed(red), qGreen(red), 2);
    EXPECT_NEAR(qGreen(red), qBlue(red), 2);
    EXPECT_LT(qRed(red), 200);
    const QByteArray before = gbtest::readFile(pdf);

    for (const rlim_t room : {rlim_t(8000), rlim_t(0)}) {
        SCOPED_TRACE(room);
        ui.boxes.clear();
        RpPrinter d(nullptr, &job);
        {
            FileSizeLimit limit(room);
            ASSERT_TRUE(limit.isSet());
            EXPECT_FALSE(d.print("Print"));
        }
        EXPECT_EQ(gbtest::readFile(pdf), before);
        EXPECT_EQ(entriesOf(dir), QStringList{"out.pdf"});
        EXPECT_EQ(ui.boxTexts(), QStringList{gb::fileSaveErrorText(pdf + " - the printout was cut short")});
    }
    EXPECT_EQ(scratchFolders(), scratchBefore);
}

// A printout into a folder that is not there, or that may not be written to, draws no page
// and ends in the error box of a file that could not be made, which names it.
TEST_F(PrintToPdf, APrintoutIntoAFolderItCannotWriteToFails)
{
    const QString locked = gbtest::makeTempDir();
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const struct {
        const char *name;
        QString path;
        int error;
    } rows[] = {
        {"missing folder", dir + "/gone/out.pdf", ENOENT},
        {"read-only folder", locked + "/out.pdf", EACCES},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Permissions do not hold the superuser back.
        if (row.error == EACCES && ::geteuid() == 0) {
            std::cout << "[  NOTE    ] run as root: the read-only folder is not tried\n";
            continue;
        }
        ui.boxes.clear();
        host.pdfPath = row.path;
        DrawingJob job;
        RpPrinter d(nullptr, &job);
        EXPECT_FALSE(d.print("Print"));
        EXPECT_TRUE(job.calls.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(row.path));
        EXPECT_EQ(ui.boxTexts(), QStringList{gb::fileCreateErrorText(row.path, systemText(row.error))});
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(entriesOf(locked), QStringList{});
}

// A printout killed while it wrote left its temporary file; the next printout into that
// folder clears it, whether the killed one's process id is gone or now this process's own
// (a sandbox that starts the program under one id every time), and leaves the one of a
// writer that still runs in this process.
TEST_F(PrintToPdf, APrintoutClearsTheTemporaryFileOfAKilledOne)
{
    const pid_t killed = ::fork();
    if (killed == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    const QString host = QString::fromLatin1(gb::leftoverHost());
    const QString dead = ".out.pdf.gbtmp-" + host + "-" + QString::number(killed) + "-Ab12Cd";
    const QString sameId = ".out.pdf.gbtmp-" + host + "-" + QString::number(::getpid()) + "-Ab12Cd";
    ASSERT_TRUE(gbtest::writeFile(dir + "/" + dead, "%PDF-1.4 cut short"));
    ASSERT_TRUE(gbtest::writeFile(dir + "/" + sameId, "%PDF-1.4 cut short"));
    gb::PendingFile live(dir + "/out.pdf");
    ASSERT_TRUE(live.write("%PDF-1.4 under way"));
    DrawingJob job;
    RpPrinter d(nullptr, &job);
    ASSERT_TRUE(d.print("Print"));
    EXPECT_EQ(gbtest::pdfPageCount(pdf), 1);
    const QString liveName = QFileInfo(QFile::decodeName(live.tempPath())).fileName();
    EXPECT_EQ(entriesOf(dir), QStringList({liveName, "out.pdf"}));
    EXPECT_EQ(gbtest::readFile(dir + "/" + liveName), "%PDF-1.4 under way");
}

namespace {

// The gray printout that AGrayPrintoutClearsWhatKilledOnesLeft kills, as its child draws it
// too: two pages, a noisy picture on each (about 90 KB a gray page).
struct GrayPrintout
{
    const gb::RgbImage picture = noise(300, 300);
    DrawingJob job;
    GrayPrintout()
    {
        job.pages = 2;
        job.body = [this](RpPrinter &d, int page) {
            d.textOut(10, 10, QString("Page %1").arg(page));
            d.drawRgb(picture, 10, 40, 300, 300);
        };
    }
};

} // namespace

// Gray printouts killed while their scratch file is written leave nothing of theirs for good,
// neither beside the file nor in their temporary folder: the next printout into the file is
// whole, and clears what they left. A printout paints, so each killed one is a child test
// started afresh, not a fork.
TEST_F(PrintToPdf, AGrayPrintoutClearsWhatKilledOnesLeft)
{
    host.grayScale = true;
    GrayPrintout gray;
    const QByteArray before = "%PDF the printout before";
    ASSERT_TRUE(gbtest::writeFile(pdf, before));
    const QString temporary = gbtest::makeTempDir("tmp");
    QStringList leftBehind;
    for (const qint64 room : {8000, 60000, 150000}) {
        SCOPED_TRACE(room);
        const pid_t killed = gbtest::childTestKilledAtFileSize(
            "PrintToPdfChild.AGrayPrintoutKilledAtItsFileSize",
            {.told = {{"pdf", pdf}, {"temporary", temporary}, {"room", QString::number(room)}}});
        ASSERT_NE(killed, 0) << "the printout was not cut short";
        EXPECT_EQ(gbtest::readFile(pdf), before);
        leftBehind << entriesOf(dir).filter(QString::number(killed)) << entriesOf(temporary);
    }
    // What a killed one leaves: the file it was to copy into, and its scratch file.
    EXPECT_GE(leftBehind.size(), 3);

    RpPrinter d(nullptr, &gray.job);
    {
        gbtest::ScopedEnv tmp("TMPDIR", QFile::encodeName(temporary));
        ASSERT_TRUE(d.print("Print"));
    }
    EXPECT_EQ(gbtest::pdfPageCount(pdf), 2);
    EXPECT_TRUE(gbtest::pdfText(pdf, 2).contains("Page 2"));
    EXPECT_EQ(entriesOf(dir), QStringList{"out.pdf"});
    EXPECT_EQ(entriesOf(temporary).join(" | ").toStdString(), "");
    EXPECT_TRUE(ui.boxes.empty());
}

// Run by AGrayPrintoutClearsWhatKilledOnesLeft in a process of its own: the gray printout into
// the file it is told, its scratch files in the temporary folder it is told, killed once a
// file of it passes the size it is told.
using PrintToPdfChild = PrintToPdf;
TEST_F(PrintToPdfChild, AGrayPrintoutKilledAtItsFileSize)
{
    if (!gbtest::isFreshChild())
        GTEST_SKIP() << "run by PrintToPdf.AGrayPrintoutClearsWhatKilledOnesLeft";
    host.pdfPath = gbtest::toldChild("pdf");
    host.grayScale = true;
    qputenv("TMPDIR", QFile::encodeName(gbtest::toldChild("temporary")));
    GrayPrintout gray;
    gbtest::killAtFileSize(gbtest::toldChild("room").toLongLong());
    RpPrinter d(nullptr, &gray.job);
    d.print("Print");
}

// A temporary folder that is not there (TMPDIR left from a session that has ended) sends
// nothing to the root folder: a printout into a file, gray or in colour, is whole, and
// nothing appears at the root while it runs or after.
TEST_F(PrintToPdf, AMissingTemporaryFolderSendsNothingToTheRoot)
{
    gbtest::ScopedEnv tmp("TMPDIR", QFile::encodeName(dir + "/gone"));
    const QStringList root = entriesOf("/");
    QStringList rootWhilePrinting;
    DrawingJob job;
    job.pages = 2;
    job.body = [&](RpPrinter &d, int page) {
        d.textOut(10, 10, QString("Page %1").arg(page));
        rootWhilePrinting = entriesOf("/");
    };
    for (const bool gray : {true, false}) {
        SCOPED_TRACE(gray ? "gray" : "colour");
        host.grayScale = gray;
        QFile::remove(pdf);
        RpPrinter d(nullptr, &job);
        EXPECT_TRUE(d.print("Print"));
        EXPECT_TRUE(ui.boxTexts().isEmpty()) << ui.boxTexts().join("\n").toStdString();
        EXPECT_EQ(gbtest::pdfPageCount(pdf), 2);
        EXPECT_EQ(rootWhilePrinting.join(" | ").toStdString(), root.join(" | ").toStdString());
        EXPECT_EQ(entriesOf("/").join(" | ").toStdString(), root.join(" | ").toStdString());
        EXPECT_EQ(entriesOf(dir), QStringList{"out.pdf"});
    }
}
