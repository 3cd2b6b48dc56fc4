#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace gb {

// The sign that the program works on something the user asked for while its windows go on
// answering: the busy pointer (an arrow with an hourglass) over every window of the program,
// from the moment this is made until it goes. Signs overlap freely: the pointer comes back
// once the last of them has gone. Make it on the window's thread and hold it for as long as
// the work is under way, for instance beside the done call of runOnWorkerOrHere().
class WaitSign
{
public:
    WaitSign() { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~WaitSign() { QGuiApplication::restoreOverrideCursor(); }
    WaitSign(const WaitSign &) = delete;
    WaitSign &operator=(const WaitSign &) = delete;
};

} // namespace gb
