#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QDialog;
class QWidget;

namespace gb {

class InputOnlyTo;

// The one run over many files that may serve events at a time (a batch run, a gallery,
// contact sheets, printing, adding to a catalog, the splitter). The code that starts a run
// from a user's command holds a RunToken for as long as the run goes on; while it is held:
// - a second RunToken is refused, with busyText() told to its owner;
// - user input reaches only modal dialogs (the run's questions), the windows the run shows
//   (progress and please-wait windows, which join the run when they are made) and the lists,
//   menus and completions these open, so no command of another window starts anything or
//   deletes what the run's stack holds;
// - what a user does elsewhere brings the run's question or window to the front, marked as
//   wanting attention, and a close or shortcut there is answered with busyText() over it,
//   from the next event the run serves (one box at a time);
// - glAbortBatch belongs to the run: it is cleared when the token is taken and given back,
//   and only a window of this run sets it (abortRun()).
// Once the run is aborted it ends: the work in flight is called off, and the token is given
// back when that work has ended. Until then the run's windows stay up, closed only when the
// token goes (endOnceRunEnds()), and a button pressed elsewhere (the Do It of the window that
// started the run, or of another tool) is pressed again once the token has gone, so that what
// the user asked for after the Abort starts then rather than being dropped.
//
//   const RunToken run(this);
//   if (!run.held())
//       return;
//   job.run(files);
class RunToken
{
public:
    // Takes the token when no run holds it and the program is not closing; otherwise tells
    // owner busyText() (a null owner is told too, through the UI seam), unless it is closing.
    explicit RunToken(QWidget *owner);
    ~RunToken();
    RunToken(const RunToken &) = delete;
    RunToken &operator=(const RunToken &) = delete;

    bool held() const { return mRun != 0; }

    // Whether a run holds the token.
    static bool busy();
    // When a run holds the token: tells owner busyText() and returns true.
    static bool refuseWhileBusy(QWidget *owner);
    // The run that holds the token (0: none), for abortRun().
    static uint64_t current();
    // "Processing is in progress. Wait until it ends or abort it first."
    static QString busyText();

    // A window that a run shows calls this when it is made: it takes input while that run
    // goes on. Returns the run it belongs to (0 made outside any run), for abortRun().
    static uint64_t joinRun(QWidget *window);
    // A confirmed Abort in a window of run: sets glAbortBatch when that run is the one under
    // way (or, made outside any run, when none is), so a window left open from another run
    // never stops this one.
    static void abortRun(uint64_t run);
    // The Abort button of a window of run: asks "Abort procedure ?" over window and on Yes
    // aborts the run (abortRun()) and returns true; on No returns false. Once that run was
    // aborted and is ending, it asks nothing and returns false.
    static bool confirmAbort(uint64_t run, QWidget *window);
    // Whether run (not 0) was aborted and is still ending: its work in flight has not ended.
    static bool ending(uint64_t run);
    // Once the program closes from outside, no run starts any more: a RunToken is then refused
    // without a word (nobody is left to read it), until refuseAll(false). The run under way
    // is left to its owner to abort.
    static void refuseAll(bool refuse);
    // For a window of run that is asked to end with done(result): while that run is ending,
    // keeps it up with its buttons disabled, to be ended with done(result) once the token is
    // given back, and returns true; otherwise returns false, and the window ends now.
    static bool endOnceRunEnds(uint64_t run, QDialog *window, int result);

private:
    uint64_t mRun = 0;
    std::unique_ptr<InputOnlyTo> mOnly;
};

} // namespace gb
