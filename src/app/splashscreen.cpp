/*
 * A frameless, topmost splash dialog shows a scaled picture on black and deletes itself when
 * closed. show() centres it and starts a 5-second timer. It closes when that timer fires or when
 * its owner gets a Hide that the program itself caused.
 */
#include "app/splashscreen.h"

#include "resources/resourceclasses.h"
#include "common/dialogunits.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimerEvent>

namespace gb {

SplashScreen::SplashScreen(QWidget *owner)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashScreen"));
    // Every close path also deletes the dialog, so a raw pointer to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Filtering the owner's events is what lets eventFilter see the owner being hidden.
    if (owner)
        owner->installEventFilter(this);
    const DialogUnits du = DialogUnits::setUp(this, 228, 111);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *picture = new QLabel(this);
    // The label is inset by 2 on each side: 2 + 224 + 2 = 228 wide and 2 + 107 + 2 = 111 high.
    picture->setGeometry(du.rect(2, 2, 224, 107));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(SplashBmp().scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void SplashScreen::show()
{
    // Available geometry leaves out taskbars. Without a primary screen the position is left
    // unchanged.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::show();
    raise();
    mTimer = startTimer(5000);
    // Lets the splash paint before the caller's start-up work blocks the event loop.
    QApplication::processEvents();
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A hide of the window system's own (the owner minimised) leaves the splash to its timer.
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous())
        close();
    return QDialog::eventFilter(watched, event);
}

void SplashScreen::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != mTimer)
        return QDialog::timerEvent(event);
    // startTimer repeats, so the timer is killed. mTimer goes back to 0 so timerId() reports none.
    killTimer(mTimer);
    mTimer = 0;
    close();
}

} // namespace gb
