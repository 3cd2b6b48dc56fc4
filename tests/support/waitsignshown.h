#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace gbtest {

// Whether the program shows its wait sign (gb::WaitSign: the busy pointer over every window).
inline bool waitSignShown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BusyCursor;
}

} // namespace gbtest
