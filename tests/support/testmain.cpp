// The main of every test program: a QApplication on the offscreen platform (window tests
// drive real widgets) and a fresh GLIMMERBOX_HOME, so no test touches the user's settings, nor
// the user's memory table (tableplaces.h).

#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "support/tableplaces.h"
#include "support/testutil.h"

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("GLIMMERBOX_HOME", gbtest::homeDir().toUtf8());
    gbtest::useTestTableFolder();
    // A child of a group test counts in the table from its start, as the program does, unless it
    // is to be stopped as it takes its slot (GB_SLOT_LATER).
    if (std::getenv("GB_GROUP_CHILD") && !std::getenv("GB_SLOT_LATER"))
        gb::MemoryAdmission::instance().join();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    // As the program does at its end: a worker still reading a folder or decoding a
    // thumbnail for a window a test closed would go on while the statics are destroyed.
    gb::finishWorkerThreads();
    return code;
}
