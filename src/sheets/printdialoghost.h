#pragma once

#include "sheets/printhost.h"

namespace gb {

// The print host of the running program: print() asks for the printer with the print
// dialog (no page range or selection: a job prints all its pages) and runs the pages on
// it; preview() opens the print preview window, which renders the pages (RpPrinter::
// Previewing, serving no events) when it opens and whenever its orientation or page setup
// changes, in the orientation chosen there. Its Print button asks for the printer as print()
// does, and the pages then run on it once the preview has closed, in that orientation. Qt can
// always print to a PDF file, so a printer is always available. Both open on the file of the
// last printout when that went into a file ("Output File" of the print options, which a
// printout on a printer empties).
class PrintDialogHost : public PrintHost
{
public:
    bool isValid() override;
    bool print(RpPrinter &device, QWidget *owner, const QString &documentName) override;
    bool preview(RpPrinter &device, QWidget *owner, const QString &caption) override;
};

// Installs one PrintDialogHost for the whole run (called once at start-up).
void installPrintDialogHost();

} // namespace gb
