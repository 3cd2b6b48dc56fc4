#include "sheets/printdialoghost.h"

#include "common/registry.h"
#include "sheets/rpprinter.h"

#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace gb {

namespace {

// The preview asks for the pages both to show them and, from its Print button, to print
// them on the same printer. To show them it puts a recording engine of its own in the
// printer's place while it renders, and the printer's settings, its output file name too,
// stay as they are; so only the engine tells a rendering from a real printout, which goes
// on the printer's own engine (PDF or CUPS, never a recording one).
bool previewRenders(QPrinter &printer)
{
    const QPaintEngine *engine = printer.paintEngine();
    return engine && engine->type() == QPaintEngine::Picture;
}

const QString kPrintOptions = QStringLiteral("Print Options");
const QString kOutputFile = QStringLiteral("Output File");

// Each printout has a printer of its own, on which the print dialog would offer
// ~/<document>.pdf every time: a second printout would land elsewhere than the file just
// chosen. So the file of the last printout into a file is kept with the print options and
// set on the next printer, which opens the dialog on it; a printout on a printer forgets it,
// and the next dialog opens on the printer again.
void presetOutputFile(QPrinter &printer)
{
    const QString file = kvtQueryRtRegString(kPrintOptions, kOutputFile);
    if (!file.isEmpty())
        printer.setOutputFileName(file);
}

// The settings file is written only when the file changes: printing again into the same file,
// on a disk that is full, says so once, for the printout.
void keepOutputFile(const QPrinter &printer)
{
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (file != kvtQueryRtRegString(kPrintOptions, kOutputFile))
        kvtSetRtRegString(kPrintOptions, kOutputFile, file);
}

} // namespace

bool PrintDialogHost::isValid()
{
    return true;
}

bool PrintDialogHost::print(RpPrinter &device, QWidget *owner, const QString &documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setPageOrientation(device.landScape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    presetOutputFile(printer);
    QPrintDialog dialog(&printer, owner);
    dialog.setOptions(dialog.options() & ~(QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintPageRange
                                           | QAbstractPrintDialog::PrintCurrentPage));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    keepOutputFile(printer);
    return device.run(printer, RpPrinter::Printing);
}

bool PrintDialogHost::preview(RpPrinter &device, QWidget *owner, const QString &caption)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(caption);
    printer.setPageOrientation(device.landScape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    presetOutputFile(printer);
    QPrintPreviewDialog dialog(&printer, owner);
    dialog.setWindowTitle(caption);
    bool printAsked = false;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&device, &printAsked](QPrinter *target) {
        // The preview's orientation buttons and its page setup set the printer's orientation;
        // the pages follow it, and so does a printout asked for from here.
        device.setLandScape(target->pageLayout().orientation() == QPageLayout::Landscape);
        // Qt wants the pages before this handler returns, and keeps showing the pages it is
        // replacing, which are being recorded anew meanwhile: a paint of them would play a
        // half-made page. So a rendering serves no events; the job draws what it made before
        // the preview opened.
        if (previewRenders(*target)) {
            device.run(*target, RpPrinter::Previewing);
            return;
        }
        // The Print button: the preview closes once this returns, and the printout runs then,
        // as from the print dialog, with the job's progress window, its Abort and its error box.
        printAsked = true;
    });
    dialog.exec();
    if (printAsked) {
        keepOutputFile(printer);
        device.run(printer, RpPrinter::Printing);
    }
    return true;
}

void installPrintDialogHost()
{
    static PrintDialogHost host;
    setPrintHost(&host);
}

} // namespace gb
