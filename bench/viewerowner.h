#pragma once

// The main window the viewer benchmarks open the viewer in.

#include <QCoreApplication>
#include <QMdiArea>
#include <QWidget>
#include <QWindow>

namespace gbbench {

// Makes window a main window of w x h whose MDI area the viewer opens in, and returns once it is
// shown and exposed: paints reach the screen only then.
inline void showViewerOwner(QWidget &window, int w, int h)
{
    auto *area = new QMdiArea(&window);
    area->setGeometry(0, 0, w, h);
    window.resize(w, h);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace gbbench
