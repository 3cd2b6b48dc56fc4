#include "app/closesignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace gb {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes into, and the process that made it.
int gPipe[2] = {-1, -1};
pid_t gOwner = 0;
// Which of kSignals have the handler: those the program was not started with ignored.
bool gTaken[std::size(kSignals)] = {};

// Only calls that are safe in a handler: the byte is all the event loop needs. A full pipe
// already holds a close, so a byte that does not fit is not missed.
void onCloseSignal(int sig)
{
    const int saved = errno;
    if (::getpid() != gOwner) {
        // A child forked without exec shares the pipe: the signal is its own, and ends it as
        // it would have without us (it is raised again once this handler returns).
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else {
        const char byte = char(sig);
        [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

void installCloseSignals()
{
    const bool first = gOwner == 0;
    if (first) {
        if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        gOwner = ::getpid();
    }
    // Held back from between the look at a signal's handling and the change of it, where the
    // default would still end the process: one that comes then waits, and reaches the handler
    // once the mask is as before.
    sigset_t closing, before;
    sigemptyset(&closing);
    for (const int sig : kSignals)
        sigaddset(&closing, sig);
    ::pthread_sigmask(SIG_BLOCK, &closing, &before);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction was {};
        if (::sigaction(kSignals[i], nullptr, &was) != 0)
            continue;
        if (first)
            gTaken[i] = was.sa_handler != SIG_IGN;
        if (!gTaken[i] || was.sa_handler == onCloseSignal)
            continue;
        struct sigaction action {};
        action.sa_handler = onCloseSignal;
        // A read or write under way on any thread goes on rather than fail with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[i], &action, nullptr);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void signalHereForTest(const char *moment)
{
    const char *at = std::getenv("GLIMMERBOX_TEST_SIGNAL_AT");
    if (at && std::strcmp(at, moment) == 0)
        ::raise(SIGTERM);
}

CloseSignals::CloseSignals(std::function<void()> close, QObject *parent)
    : QObject(parent)
    , mNotifier(gPipe[0] >= 0 ? new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this) : nullptr)
    , mClose(std::move(close))
{
    if (mNotifier)
        connect(mNotifier, &QSocketNotifier::activated, this, &CloseSignals::heard);
}

void CloseSignals::heard()
{
    char bytes[64];
    bool any = false;
    ssize_t n;
    while ((n = ::read(gPipe[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        any = any || n > 0;
    if (any) {
        mHeard = true;
        mClose();
    }
}

bool CloseSignals::holdUnlessHeard(int ms)
{
    if (!mNotifier || mHeard)
        return mHeard;
    pollfd pipe{gPipe[0], POLLIN, 0};
    int ready;
    while ((ready = ::poll(&pipe, 1, ms)) < 0 && errno == EINTR) {
        // The signal that broke the wait wrote its byte before the call returned: looked at
        // again at once.
        ms = 0;
    }
    if (ready > 0)
        heard();
    return mHeard;
}

bool CancelledDialogs::cancelInnermost(QObject *context, const std::function<void()> &again)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (!mCancelled.contains(modal)) {
        mCancelled << modal;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(0, context, again);
    }
    return true;
}

} // namespace gb
