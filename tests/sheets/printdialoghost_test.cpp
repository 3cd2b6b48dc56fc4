#include "common/imagsysserver.h"
#include "common/messages.h"
#include "common/registry.h"
#include "common/runtoken.h"
#include "platform/imagelib/rgbimage.h"
#include "sheets/hprgallery.h"
#include "sheets/imagereport.h"
#include "sheets/pdftools.h"
#include "sheets/printdialoghost.h"
#include "sheets/printfixture.h"
#include "sheets/printlayoutwin.h"
#include "sheets/printwin.h"
#include "sheets/progresswinui.h"
#include "sheets/reportjob.h"
#include "sheets/rpprinter.h"
#include "sheets/thumpsreport.h"
#include "support/modalscript.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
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

// The print dialog opens on the file the last printout went into, whether that came from the
// dialog or from the preview's Print button, and from one run of the program to the next (the
// print options keep it): a second printout lands where the first did unless another file is
// chosen.
TEST(PrintDialogHost, TheDialogOpensOnTheFileOfTheLastPrintout)
{
    gb::PrintDialogHost host;
    gb::setPrintHost(&host);
    gbtest::ScriptedUi ui;
    gbtest::resetPrintOptions();
    const QString dir = gbtest::makeTempDir();
    const QString first = dir + "/first.pdf", second = dir + "/second.pdf";
    // The file each print dialog offers as it opens, with "Print to File (PDF)" chosen.
    QStringList offered;
    const auto note = [&offered](QDialog *dialog) {
        auto *printers = dialog->findChild<QComboBox *>("printers");
        auto *name = dialog->findChild<QLineEdit *>("filename");
        ASSERT_TRUE(printers && name);
        offered << (printers->currentIndex() == printers->count() - 1 ? name->text() : QString("a printer"));
    };
    TwoPages job;
    gb::RpPrinter device(nullptr, &job);
    gbtest::ModalScript script;
    script.steps = {
        [&](QDialog *dialog) {
            note(dialog);
            printIntoFile(dialog, first);
        },
        [&](QDialog *dialog) {
            note(dialog);
            dialog->accept();
        },
        [](QDialog *dialog) {
            QAction *print = nullptr;
            for (QAction *action : dialog->findChildren<QAction *>())
                if (action->text().remove('&') == "Print")
                    print = action;
            ASSERT_NE(print, nullptr);
            print->trigger();
        },
        [&](QDialog *dialog) {
            note(dialog);
            printIntoFile(dialog, second);
        },
        [&](QDialog *dialog) {
            note(dialog);
            dialog->reject();
        },
    };
    ASSERT_TRUE(device.print("Print Images"));
    EXPECT_EQ(gb::kvtQueryRtRegString("Print Options", "Output File"), first);
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_TRUE(device.print("Print Images"));
    EXPECT_EQ(gbtest::pdfPageCount(first), 2);
    EXPECT_TRUE(device.printPreview("Print Images"));
    EXPECT_EQ(gbtest::pdfPageCount(second), 2);
    EXPECT_FALSE(device.print("Print Images"));
    EXPECT_EQ(script.captions.size(), 5) << script.captions.join(", ").toStdString();
    ASSERT_EQ(offered.size(), 4);
    EXPECT_NE(offered[0], first);
    EXPECT_EQ(offered.mid(1), QStringList({first, first, second}));
    gbtest::resetPrintOptions();
    gb::setPrintHost(nullptr);
}

namespace {

// Counts the events the application delivers while the preview renders its pages: its
// printer then paints on the preview's recording engine, and every event delivered was served
// under Qt's paintRequested, where a paint of the pages being replaced plays a half-made page.
class RenderWatch : public QObject
{
public:
    int served = 0;
    RenderWatch() { qApp->installEventFilter(this); }
    ~RenderWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The preview is known from the title it is given once it holds its printer, before
        // its first rendering; the printer outlives it.
        if (!mPreview && event->type() == QEvent::WindowTitleChange)
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(watched)) {
                mPreview = preview;
                mPrinter = preview->printer();
            }
        if (mPreview) {
            const QPaintEngine *engine = mPrinter->paintEngine();
            served += engine && engine->type() == QPaintEngine::Picture;
        }
        return false;
    }

private:
    QPointer<QObject> mPreview;
    QPrinter *mPrinter = nullptr;
};

QPrintPreviewDialog *openPreview()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *preview = qobject_cast<QPrintPreviewDialog *>(w); preview && preview->isVisible())
            return preview;
    return nullptr;
}

// The program's progress windows, each told whether a preview was open when it was asked for.
struct ProgressUnderPreview : gbtest::ProgressWinUi {
    std::vector<bool> overPreview;
    std::unique_ptr<gb::BatchProgress> batchProgress(QWidget *owner) override
    {
        overPreview.push_back(openPreview() != nullptr);
        return ProgressWinUi::batchProgress(owner);
    }
};

// Presses the preview's toolbar button for the action, as a user clicks it.
void press(QPrintPreviewDialog *preview, const QString &text)
{
    auto *toolbar = preview->findChild<QToolBar *>();
    ASSERT_NE(toolbar, nullptr);
    for (QAction *action : toolbar->actions())
        if (action->text() == text) {
            auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(action));
            ASSERT_NE(button, nullptr) << text.toStdString();
            button->click();
            return;
        }
    FAIL() << "no button " << text.toStdString();
}

enum class Job { PrintImagesWindow, PrintImages, CatalogReport, ImageReport };

} // namespace

// Every user of the preview, with the real job, on one page and on many: every button of the
// preview's toolbar pressed in turn, and each time the pages on screen drawn. The pages follow
// the orientation chosen with the buttons and in the page setup, no event is served while they
// are rendered, and the Print button prints into a PDF file, whole, in the orientation chosen,
// once the preview has closed. Print Images is run from its window, inside the run that window
// holds (no second run starts meanwhile), and on its own; it has its pictures made, with a
// progress window, before the preview opens.
TEST(PrintDialogHost, EveryButtonOfThePreviewOfEveryJob)
{
    gb::PrintDialogHost host;
    gb::setPrintHost(&host);
    gb::ImagSysServer db{gbtest::makeTempDir()};
    gb::setGoSysServer(&db);
    gbtest::resetPrintOptions();
    // One picture a row: two rows on a portrait page, one on a landscape page.
    gb::kvtSetRtRegInt("Print Options", "Images Per Column", 1);
    gb::kvtSetRtRegInt("Print Options", "Image Height", 400);
    const struct {
        const char *name;
        Job job;
        int files;
        int portraitPages;
        int landscapePages;
    } rows[] = {
        {"Print Images from its window, one page", Job::PrintImagesWindow, 1, 1, 1},
        {"Print Images from its window, many pages", Job::PrintImagesWindow, 100, 50, 100},
        {"Print Images on its own, many pages", Job::PrintImages, 100, 50, 100},
        {"the catalog's thumbnails, one page", Job::CatalogReport, 2, 1, 2},
        {"the catalog's thumbnails, many pages", Job::CatalogReport, 100, 50, 100},
        {"an original image", Job::ImageReport, 1, 1, 1},
    };
    // The buttons in turn, and the orientation each leaves (0 portrait, 1 landscape); the page
    // setup's step below chooses landscape.
    const struct {
        const char *button;
        int landscape;
    } presses[] = {
        {"Next page", -1},        {"Last page", -1},          {"Previous page", -1},
        {"First page", -1},       {"Fit width", -1},          {"Fit page", -1},
        {"Zoom in", -1},          {"Zoom out", -1},           {"Show facing pages", -1},
        {"Show overview of all pages", -1}, {"Show single page", -1}, {"Landscape", 1},
        {"Last page", -1},        {"Show overview of all pages", -1}, {"Portrait", 0},
        {"Show single page", -1}, {"Page setup", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = gbtest::makeTempDir();
        const QString pdf = dir + "/out.pdf";
        QStringList files, names;
        QList<QByteArray> stored;
        for (int i = 1; i <= row.files; ++i) {
            files << gbtest::writeImage(dir + QString("/pic%1.png").arg(i), 60, 40, 0x2060A0);
            names << QString("pic%1.png").arg(i);
            stored << gbtest::readFile(files.back());
        }
        ProgressUnderPreview ui;
        RenderWatch watch;
        int pagesShown = 0;
        gbtest::ModalScript script;
        script.steps = {
            [&](QDialog *dialog) {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
                ASSERT_NE(preview, nullptr);
                // A step that stops half-way leaves no preview open behind it.
                const std::unique_ptr<QDialog, void (*)(QDialog *)> closer(dialog, [](QDialog *d) {
                    if (d->isVisible())
                        d->reject();
                });
                auto *pages = preview->findChild<QPrintPreviewWidget *>();
                ASSERT_NE(pages, nullptr);
                EXPECT_EQ(gb::RunToken::busy(), row.job == Job::PrintImagesWindow);
                if (row.job == Job::PrintImagesWindow) {
                    const gb::RunToken second(nullptr);
                    EXPECT_FALSE(second.held());
                }
                int landscape = 0;
                for (const auto &p : presses) {
                    SCOPED_TRACE(p.button);
                    press(preview, p.button);
                    if (p.landscape >= 0)
                        landscape = p.landscape;
                    // The pages on screen are drawn, every one of them in the overview.
                    QApplication::processEvents();
                    EXPECT_FALSE(pages->grab().isNull());
                    EXPECT_EQ(pages->pageCount(), landscape ? row.landscapePages : row.portraitPages);
                    EXPECT_EQ(pages->orientation(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
                }
                pagesShown = pages->pageCount();
                press(preview, "Print");
                EXPECT_FALSE(preview->isVisible());
            },
            [](QDialog *dialog) {
                auto *landscape = dialog->findChild<QRadioButton *>("landscape");
                ASSERT_NE(landscape, nullptr);
                landscape->click();
                dialog->accept();
            },
            [pdf](QDialog *dialog) { printIntoFile(dialog, pdf); },
        };
        switch (row.job) {
        case Job::PrintImagesWindow: {
            gb::PrintWin win(nullptr, files);
            win.layoutWin()->thumbCol()->setNumber(1);
            win.layoutWin()->thumbHeight()->setNumber(400);
            win.previewButton()->click();
            EXPECT_TRUE(win.previewButton()->isEnabled());
            break;
        }
        case Job::PrintImages: {
            gb::HPrGallery job;
            job.setThumbPerCol(1);
            job.setThumbHeight(400);
            EXPECT_TRUE(job.doPrint(nullptr, files, false));
            break;
        }
        case Job::CatalogReport:
            EXPECT_TRUE(gb::ThumpsReport(nullptr, names, stored, "Volume /photos").run(false));
            break;
        case Job::ImageReport:
            EXPECT_TRUE(gb::ImageReport(nullptr, files.front()).run(false));
            break;
        }
        EXPECT_EQ(script.captions.size(), 3) << script.captions.join(", ").toStdString();
        EXPECT_EQ(watch.served, 0);
        EXPECT_EQ(pagesShown, row.landscapePages);
        // The printout, in landscape as the page setup left it, came once the preview had closed.
        EXPECT_EQ(gbtest::pdfPageCount(pdf), row.landscapePages);
        EXPECT_TRUE(gbtest::readFile(pdf).trimmed().endsWith("%%EOF"));
        EXPECT_GT(gbtest::pdfPageImage(pdf, 1).width(), gbtest::pdfPageImage(pdf, 1).height());
        EXPECT_EQ(gbtest::entriesOf(dir).size(), files.size() + 1);
        const bool printImages = row.job == Job::PrintImagesWindow || row.job == Job::PrintImages;
        const std::vector<bool> progressWindows = printImages ? std::vector<bool>{false, false} : std::vector<bool>();
        EXPECT_EQ(ui.overPreview, progressWindows);
        // The only box: the second run refused.
        EXPECT_EQ(ui.boxTexts(), row.job == Job::PrintImagesWindow ? QStringList{gb::RunToken::busyText()} : QStringList());
    }
    gbtest::resetPrintOptions();
    gb::setGoSysServer(nullptr);
    gb::setPrintHost(nullptr);
}
