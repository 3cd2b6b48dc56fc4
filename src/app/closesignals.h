#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace gb {

// The program's close asked from outside by a signal: SIGTERM (a logout, a shutdown, `kill`),
// SIGHUP (the terminal it was started from gone) and SIGINT (Ctrl+C there). Without handlers
// these end the process where it stands, a file half written under its temporary name; with
// them, the signal only writes a byte into a pipe, which the event loop reads, and the close
// is the program's own, on the window's thread.
//
// installCloseSignals() puts the handlers in place, once for the process; they stay until it
// ends, so that a second signal while the program closes does not end what is being
// finished. A signal the program was started with ignored (SIGHUP under nohup) stays
// ignored. In a child forked without exec, a signal does what it would do without them.
// A CloseSignals object then hears the signals for as long as it lives, from the event loop
// it was made in; those that came before it, from the program's start on, are heard at once.
void installCloseSignals();

class CloseSignals : public QObject
{
public:
    // Calls close on this thread, from its event loop, for every signal heard.
    explicit CloseSignals(std::function<void()> close, QObject *parent = nullptr);

private:
    void heard();

    QSocketNotifier *mNotifier;
    std::function<void()> mClose;
};

} // namespace gb
