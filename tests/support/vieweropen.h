#pragma once

// Helpers for tests that open the viewer, which reads its picture on a worker thread and shows
// it (or its error box) in a done call.

#include "image/viewerwin.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace gbtest {

// Serves events until no viewer of the process is reading its picture: each has shown it, or
// shown its error box and ended (gone by the time this returns). False when one still reads
// after a minute.
inline bool viewersOpened()
{
    const bool over = serveUntil([] { return gb::ViewerWin::openings() == 0; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return over;
}

// A viewer of owner on file, once it has shown its picture; null when it could not.
inline QPointer<gb::ViewerWin> openedViewer(QWidget *owner, const QString &file)
{
    QPointer<gb::ViewerWin> viewer = new gb::ViewerWin(owner, file);
    EXPECT_TRUE(viewersOpened());
    return viewer;
}

} // namespace gbtest
