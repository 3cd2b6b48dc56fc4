// Each printing path decodes the files it prints under the one memory rule: counted at what it
// holds, and under a limit too small for the picture, printed as a file that cannot be read,
// nothing of it read.
#include "sheets/hprgallery.h"
#include "sheets/imagereport.h"
#include "sheets/pdftools.h"
#include "sheets/printfixture.h"
#include "sheets/printpictures.h"
#include "sheets/reportjob.h"
#include "sheets/rpprinter.h"
#include "sheets/thumpsreport.h"
#include "support/decodememory.h"
#include "support/workers.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace gb;

namespace {

// A page that shows one image file at its own size, as a script's printout does.
class BitmapPage : public ReportJob
{
public:
    explicit BitmapPage(const QString &file) : mFile(file) {}
    int printStart(RpPrinter &) override { return -1; }
    int printSetPage(RpPrinter &, int &) override { return -1; }
    int printPageHeader(RpPrinter &) override { return -1; }
    int printPageBody(RpPrinter &device) override
    {
        device.drawBmp(0, 0, mFile, 100, 100);
        return kLastPage;
    }
    int printEnd() override { return -1; }

private:
    QString mFile;
};

struct PrintDecodeMemory : gbtest::PrintToPdf
{
    void SetUp() override
    {
        PrintToPdf::SetUp();
        gbtest::resetPrintOptions();
    }
    // Whether the page printed holds a picture: a page with frames and captions alone takes
    // a few kilobytes, one with a photo's picture many more.
    bool printedAPicture() const { return QFileInfo(pdf).size() > 20000; }
};

} // namespace

TEST_F(PrintDecodeMemory, EachPathHoldsWithinItsCountAndPrintsWhatItCannotHaveAsUnreadable)
{
    const gbtest::WorkerThreadsSetting threads(2);
    const QString sources = gbtest::makeTempDir("printsources");
    const auto printed = [this](const std::function<bool()> &print) {
        QFile::remove(pdf);
        return print() && printedAPicture();
    };
    const std::vector<gbtest::DecodePath> paths = {
        // Its cell is small: the picture is seen on the page, in the middle of the first cell.
        {"thumbnails report",
         [&](const QString &file) {
             QFile::remove(pdf);
             return ThumpsReport(nullptr, {"photo"}, QStringList{file}).run(true)
                    && !gbtest::pixelNear(gbtest::pdfPageImage(pdf, 1), 120, 165, qRgb(255, 255, 255));
         },
         false},
        {"image report",
         [&](const QString &file) { return printed([&] { return ImageReport(nullptr, file).run(true); }); }, false},
        {"a page's bitmap",
         [&](const QString &file) {
             return printed([&] {
                 BitmapPage page(file);
                 RpPrinter device(nullptr, &page);
                 return device.isValid() && device.print("Print");
             });
         },
         false},
        // The printed gallery: its first cell, 150 wide, 44 in from the print area at (30, 20).
        {"printed gallery",
         [&](const QString &file) {
             QFile::remove(pdf);
             HPrGallery job;
             return job.doPrint(nullptr, {file}, true)
                    && !gbtest::pixelNear(gbtest::pdfPageImage(pdf, 1), 30 + 44 + 75, 20 + job.startRow() + 75,
                                          qRgb(255, 255, 255));
         },
         false},
        // Print Images and the printed gallery take their pictures so, on the workers.
        {"print pictures",
         [](const QString &file) {
             PrintPictures pictures({file}, 600, 600, {});
             return !pictures.take(0).image.isNull();
         },
         true},
    };
    gbtest::expectCountedAsItHolds(paths, sources);
    EXPECT_TRUE(ui.boxes.empty()) << "a picture refused is no error of the printout";
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
}
