/*
 * Builds a modeless window holding one progress bar and, on request, an Abort button. The window
 * joins the current run when it is made, and RunToken then ties both the abort question and the
 * moment the window may end to that run. Escape, the button and done() all pass through the same
 * token.
 */
#include "common/collectdatawin.h"

#include "common/batchprogress.h"
#include "common/dialogunits.h"
#include "common/runtoken.h"

#include <QProgressBar>
#include <QPushButton>

namespace gb {

CollectDataWin::CollectDataWin(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setModal(false);
    // The run is joined here, before any button exists, so a later Abort can end only this run.
    mRun = RunToken::joinRun(this);
    setWindowTitle(QStringLiteral("Dialog Caption"));
    const DialogUnits du = DialogUnits::setUp(this, 313, 19);
    mOpb = new QProgressBar(this);
    mOpb->setGeometry(du.rect(5, 3, 302, 12));
    mOpb->setTextVisible(false);
}

void CollectDataWin::showAbort()
{
    // A second call adds no second button.
    if (mAbort)
        return;
    const DialogUnits du = DialogUnits::setUp(this, 313, 36);
    mAbort = new QPushButton(QStringLiteral("Abort"), this);
    mAbort->setGeometry(du.rect(130, 19, 53, 13));
    // Without this, the button could become the default and Enter would ask to abort.
    mAbort->setAutoDefault(false);
    mAbort->show();
    connect(mAbort, &QPushButton::clicked, this, &CollectDataWin::pbAbort);
}

void CollectDataWin::reject()
{
    if (mAbort)
        pbAbort();
    else
        QDialog::reject();
}

void CollectDataWin::pbAbort()
{
    if (RunToken::confirmAbort(mRun, this))
        done(1);
}

void CollectDataWin::done(int result)
{
    // A true result means the ending is deferred until the aborted run's work is over.
    if (!RunToken::endOnceRunEnds(mRun, this, result))
        QDialog::done(result);
}

} // namespace gb
