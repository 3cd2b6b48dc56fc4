#include "app/closesignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace gb {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes into, and the process that made it.
int gPipe[2] = {-1, -1};
pid_t gOwner = 0;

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
    if (gOwner != 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    gOwner = ::getpid();
    for (const int sig : kSignals) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onCloseSignal;
        // A read or write under way on any thread goes on rather than fail with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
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
