#pragma once

#include <QDialog>

namespace gb {

// The start-up picture: a borderless, topmost window over the main window that shows
// SPLASH_BMP and closes itself 5 seconds after it appeared, or as soon as its owner is
// closed (or hidden by the program), so that it keeps no program alive whose window is gone.
class SplashScreen : public QDialog
{
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *owner);

    // Shows the splash topmost, starts its 5-second timer and lets it paint. The caller holds
    // the start for its second itself.
    void show();
    int timerId() const { return mTimer; }

protected:
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int mTimer = 0;
};

} // namespace gb
