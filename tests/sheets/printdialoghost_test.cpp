#include "common/messages.h"
#include "platform/imagelib/rgbimage.h"
#include "sheets/pdftools.h"
#include "sheets/printdialoghost.h"
#include "sheets/printfixture.h"
#include "sheets/reportjob.h"
#include "sheets/rpprinter.h"
#include "support/modalscript.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Two pages, counting how often the preview ran them.
struct TwoPages : gb::ReportJob {
    int starts = 0;
    int bodies = 0;
    int printStart(gb::RpPrinter &) override { return ++starts, -1; }
    int printSetPage(gb::RpPrinter &, int &page) override { return page; }
    int printPageHeader(gb::RpPrinter &d) override
    {
        d.setUnitOfMeasure(gb::RpPrinter::DevicePixel);
        d.textOut(0, 0, "Preview page");
        return -1;
    }
    int printPageBody(gb::RpPrinter &d) override
    {
        ++bodies;
        return d.currentPageNumber() < 2 ? kMorePages : kLastPage;
    }
    int printEnd() override { return -1; }
};

} // namespace

TEST(PrintDialogHost, PreviewWindowRendersTheJob)
{
    gb::PrintDialogHost host;
    gb::setPrintHost(&host);
    TwoPages job;
    gb::RpPrinter device(nullptr, &job);
    ASSERT_TRUE(device.isValid());
    QString caption;
    // Once the preview window is up, read it and close it, as a user would.
    QTimer::singleShot(0, [&caption] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            caption = w->windowTitle();
            w->close();
        }
    });
    EXPECT_TRUE(device.printPreview("Preview"));
    gb::setPrintHost(nullptr);
    EXPECT_EQ(caption, "Preview");
    EXPECT_GE(job.starts, 1);
    EXPECT_EQ(job.bodies, 2 * job.starts);
}

// While the job makes the pages (it may serve events then) the preview's controls take no
// input, so no second rendering can start inside one; a rendering asked for once the preview
// is up puts the job's own windows over it, as it is modal by then.
TEST(PrintDialogHost, PreviewTakesNoInputWhileTheJobRuns)
{
    struct Watching : TwoPages {
        std::vector<bool> controlsEnabled;
        std::vector<QWidget *> windows;
        int printPageBody(gb::RpPrinter &d) override
        {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *preview = qobject_cast<QPrintPreviewDialog *>(w))
                    controlsEnabled.push_back(preview->findChild<QToolBar *>()->isEnabled()
                                              || preview->findChild<QPrintPreviewWidget *>()->isEnabled());
            windows.push_back(d.runWindow());
            return TwoPages::printPageBody(d);
        }
    };
    gb::PrintDialogHost host;
    gb::setPrintHost(&host);
    Watching job;
    gb::RpPrinter device(nullptr, &job);
    QWidget *preview = nullptr;
    bool enabledAfter = false;
    QTimer::singleShot(0, [&] {
        preview = QApplication::activeModalWidget();
        if (!preview)
            return;
        preview->findChild<QPrintPreviewWidget *>()->updatePreview();
        enabledAfter = preview->findChild<QToolBar *>()->isEnabled();
        preview->close();
    });
    EXPECT_TRUE(device.printPreview("Preview"));
    gb::setPrintHost(nullptr);
    ASSERT_NE(preview, nullptr);
    ASSERT_GE(job.starts, 2);
    EXPECT_EQ(job.controlsEnabled, std::vector<bool>(size_t(job.bodies), false));
    EXPECT_EQ(job.windows.front(), nullptr); // the owner: the preview is not up yet
    EXPECT_EQ(job.windows.back(), preview);
    EXPECT_TRUE(enabledAfter);
}

namespace {

// Two pages with a picture that no compression shrinks (about 67 KB a page), which record how
// each run was told it went, and whether the file printed to was still the old one while a
// page was made. abortAt ends the run on that page.
struct FileJob : gb::ReportJob {
    QString pdf;
    QByteArray before;
    int abortAt = 0;
    gb::RgbImage picture = gbtest::noise(150, 150);
    std::vector<gb::RpPrinter::RunState> runs;
    bool oldFileKept = true;

    int printStart(gb::RpPrinter &d) override
    {
        runs.push_back(d.runState());
        d.setUnitOfMeasure(gb::RpPrinter::DevicePixel);
        return -1;
    }
    int printSetPage(gb::RpPrinter &, int &page) override { return page; }
    int printPageHeader(gb::RpPrinter &) override { return -1; }
    int printPageBody(gb::RpPrinter &d) override
    {
        const int page = d.currentPageNumber();
        d.textOut(10, 10, QString("Page %1").arg(page));
        d.drawRgb(picture, 10, 40, 150, 150);
        oldFileKept = oldFileKept && gbtest::readFile(pdf) == before;
        if (page == abortAt)
            return kAborted;
        return page < 2 ? kMorePages : kLastPage;
    }
    int printEnd() override { return -1; }
};

// The step of a user who prints into pdf from the print dialog: "Print to File (PDF)" chosen,
// the file's name typed, Print pressed.
void printIntoFile(QDialog *dialog, const QString &pdf)
{
    auto *printers = dialog->findChild<QComboBox *>("printers");
    auto *name = dialog->findChild<QLineEdit *>("filename");
    ASSERT_TRUE(printers && name);
    printers->setCurrentIndex(printers->count() - 1);
    ASSERT_TRUE(name->isEnabled()) << printers->currentText().toStdString();
    name->setText(pdf);
    dialog->accept();
}

} // namespace

// A printout into an existing file from the print dialog, or from the preview's Print
// button, keeps the old file until the new one is whole, and the job is told that it prints.
// One aborted, or cut short by a full disk (no file may grow past a limit, as on a nearly full
// disk), leaves the old file byte for byte; the full disk ends in the error box that names
// the file. The preview renders its pages in between with the file's name already set on
// its printer, and they never reach the file.
TEST(PrintDialogHost, APrintoutIntoAFileIsWholeOrAbsentFromThePreviewAsFromTheDialog)
{
    gb::PrintDialogHost host;
    gb::setPrintHost(&host);
    gbtest::ScriptedUi ui;
    const QString dir = gbtest::makeTempDir();
    const QString pdf = dir + "/out.pdf";
    const QByteArray before = "%PDF the printout before";
    const QString fullDisk = gb::fileSaveErrorText(pdf + " - " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    const struct {
        const char *name;
        int abortAt;
        std::optional<rlim_t> room;
        bool whole;
        QStringList boxes;
    } rows[] = {
        {"whole", 0, {}, true, {}},
        {"aborted on page 2", 2, {}, false, {}},
        {"full disk, room for little", 0, 8000, false, {fullDisk}},
        {"full disk, no room", 0, 0, false, {fullDisk}},
    };
    for (const auto &row : rows) {
        for (const bool fromPreview : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (fromPreview ? ", from the preview" : ", from the print dialog"));
            ASSERT_TRUE(gbtest::writeFile(pdf, before));
            ui.boxes.clear();
            FileJob job;
            job.pdf = pdf;
            job.before = before;
            job.abortAt = row.abortAt;
            gb::RpPrinter device(nullptr, &job);
            gbtest::ModalScript script;
            script.steps = {[pdf](QDialog *dialog) { printIntoFile(dialog, pdf); }};
            if (fromPreview) {
                // The preview: its printer gets the file's name and renders again, then Print.
                script.steps.insert(script.steps.begin(), [pdf](QDialog *dialog) {
                    auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
                    ASSERT_NE(preview, nullptr);
                    preview->printer()->setOutputFileName(pdf);
                    preview->findChild<QPrintPreviewWidget *>()->updatePreview();
                    QAction *print = nullptr;
                    for (QAction *action : preview->findChildren<QAction *>())
                        if (action->text().remove('&') == "Print")
                            print = action;
                    ASSERT_NE(print, nullptr);
                    print->trigger();
                });
            }
            {
                std::optional<gbtest::FileSizeLimit> limit;
                if (row.room) {
                    limit.emplace(*row.room);
                    ASSERT_TRUE(limit->isSet());
                }
                if (fromPreview)
                    EXPECT_TRUE(device.printPreview("Print Images"));
                else
                    EXPECT_EQ(device.print("Print Images"), row.whole);
            }
            // Every step was taken: the preview came where asked for, and the print dialog.
            EXPECT_EQ(size_t(script.captions.size()), script.steps.size()) << script.captions.join(", ").toStdString();
            ASSERT_FALSE(job.runs.empty());
            EXPECT_EQ(job.runs.back(), gb::RpPrinter::Printing);
            for (size_t i = 0; i + 1 < job.runs.size(); ++i)
                EXPECT_EQ(job.runs[i], gb::RpPrinter::Previewing) << "run " << i;
            EXPECT_EQ(job.runs.size() > 1, fromPreview);
            EXPECT_TRUE(job.oldFileKept);
            EXPECT_EQ(ui.boxTexts(), row.boxes);
            EXPECT_EQ(gbtest::entriesOf(dir), QStringList{"out.pdf"});
            if (row.whole) {
                EXPECT_EQ(gbtest::pdfPageCount(pdf), 2);
                EXPECT_TRUE(gbtest::pdfText(pdf, 2).contains("Page 2"));
            } else {
                EXPECT_EQ(gbtest::readFile(pdf), before);
            }
        }
    }
    gb::setPrintHost(nullptr);
}
