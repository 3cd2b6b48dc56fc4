/*
 * Shows a modeless "Please Wait ..." dialog tied to the run it joins when built. Its Abort button
 * and Escape both ask RunToken::confirmAbort() for that run. Every ending goes through done(),
 * which lets RunToken::endOnceRunEnds() hold the close until the run's work has ended.
 */
#include "common/pleasewaitwin.h"

#include "common/batchprogress.h"
#include "common/dialogunits.h"
#include "common/runtoken.h"

#include <QLabel>
#include <QPushButton>

namespace gb {

PleaseWaitWin::PleaseWaitWin(QWidget *owner, const QString &message, bool withAbort)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    mRun = RunToken::joinRun(this);
    setWindowTitle(QStringLiteral("Please Wait ..."));
    // The client area is 209 by 37 dialog units with the Abort row, 20 without it.
    const DialogUnits du = DialogUnits::setUp(this, 209, withAbort ? 37 : 20);
    mInfoFt = new QLabel(this);
    mInfoFt->setGeometry(du.rect(2, 3, 205, 14));
    mInfoFt->setFrameShape(QFrame::Box);
    mInfoFt->setAutoFillBackground(true);
    QPalette pal = mInfoFt->palette();
    pal.setColor(QPalette::Window, Qt::white);
    mInfoFt->setPalette(pal);
    mInfoFt->setText(message);
    if (withAbort) {
        mAbort = new QPushButton(QStringLiteral("Abort"), this);
        mAbort->setGeometry(du.rect(78, 20, 53, 13));
        // Keeps Enter from pressing Abort when the button has focus.
        mAbort->setAutoDefault(false);
        connect(mAbort, &QPushButton::clicked, this, &PleaseWaitWin::pbAbort);
    }
    show();
    // Painted now, so the text shows before the caller's work blocks the event loop.
    mInfoFt->repaint();
}

QString PleaseWaitWin::message() const
{
    return mInfoFt->text();
}

void PleaseWaitWin::pbAbort()
{
    if (mAbort && RunToken::confirmAbort(mRun, this))
        done(1);
}

void PleaseWaitWin::done(int result)
{
    // When the run's token takes the ending over (true), the dialog stays open here and ends
    // later.
    if (!RunToken::endOnceRunEnds(mRun, this, result))
        QDialog::done(result);
}

void PleaseWaitWin::reject()
{
    if (mAbort)
        pbAbort();
    else
        QDialog::reject();
}

void PleaseWaitWin::setNewMessage(const QString &text)
{
    mInfoFt->setText(text);
    mInfoFt->repaint();
}

} // namespace gb
