#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QSocketNotifier;
class QWidget;

namespace gb {

// The program's close asked from outside by a signal: SIGTERM (a logout, a shutdown, `kill`),
// SIGHUP (the terminal it was started from gone) and SIGINT (Ctrl+C there). Without handlers
// these end the process where it stands, a file half written under its temporary name; with
// them, the signal only writes a byte into a pipe, which the event loop reads, and the close
// is the program's own, on the window's thread.
//
// installCloseSignals() puts the handlers in place for the process; they stay until it ends,
// so that a second signal while the program closes does not end what is being finished.
// main() calls it first of all, before the application object, so that a signal at any moment
// of the start is kept; the three signals are held back while their handlers are put in place,
// and one that came meanwhile is kept then. Only async-signal-safe calls: it may come before
// anything else exists. Called again (the start does, once the application object is made), it
// puts back a handler that something else replaced meanwhile. A signal the program was started
// with ignored (SIGHUP under nohup) stays ignored. In a child forked without exec, a signal does what it would do
// without them. A CloseSignals object then hears the signals for as long as it lives, from
// the event loop it was made in; those that came before it, from the program's start on, are
// heard at once.
void installCloseSignals();

// A seam for the tests of the start: where the environment's GLIMMERBOX_TEST_SIGNAL_AT names
// this moment of the start ("main", "application", "splash", "started": the main loop about
// to run), the process sends itself SIGTERM there, as a logout could at that very instant.
// Does nothing otherwise.
void signalHereForTest(const char *moment);

class CloseSignals : public QObject
{
public:
    // Calls close on this thread, from its event loop, for every signal heard.
    explicit CloseSignals(std::function<void()> close, QObject *parent = nullptr);

    // Holds the caller for up to ms milliseconds, serving no events, and ends the hold at a
    // signal, heard then (close called). Returns whether a signal was heard by this object,
    // in the hold or before it.
    bool holdUnlessHeard(int ms);

private:
    void heard();

    QSocketNotifier *mNotifier;
    std::function<void()> mClose;
    bool mHeard = false;
};

// The dialogs a close from outside cancels, as their Esc would: the innermost first, each
// once, since its loop must return before the one under it can. A dialog that stays up once
// cancelled (the window of an aborted run, kept until its run has ended) is left to go by
// itself.
class CancelledDialogs
{
public:
    // Cancels the dialog on the screen (the active modal widget) unless it was cancelled
    // before, and then calls again from the event loop, once the dialog's loop may have
    // returned. Returns whether a dialog is on the screen.
    bool cancelInnermost(QObject *context, const std::function<void()> &again);

private:
    QList<QPointer<QWidget>> mCancelled;
};

} // namespace gb
