#include "sheets/printdialoghost.h"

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
    QPrintDialog dialog(&printer, owner);
    dialog.setOptions(dialog.options() & ~(QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintPageRange
                                           | QAbstractPrintDialog::PrintCurrentPage));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return device.run(printer, RpPrinter::Printing);
}

bool PrintDialogHost::preview(RpPrinter &device, QWidget *owner, const QString &caption)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(caption);
    printer.setPageOrientation(device.landScape() ? QPageLayout::Landscape : QPageLayout::Portrait);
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
    if (printAsked)
        device.run(printer, RpPrinter::Printing);
    return true;
}

void installPrintDialogHost()
{
    static PrintDialogHost host;
    setPrintHost(&host);
}

} // namespace gb
