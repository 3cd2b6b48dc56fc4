#include "app/app.h"
#include "app/closesignals.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // First of all, so that a logout's SIGTERM or a Ctrl+C at any moment of the start is kept,
    // and ends the start with 0 as soon as it can look, instead of the process where it stands.
    gb::installCloseSignals();
    gb::signalHereForTest("main");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KVT"));
    QApplication::setApplicationName(QStringLiteral("Glimmerbox"));
    gb::signalHereForTest("application");
    // Counted by the program's other copies in its memory group from its start (nothing, while
    // it holds nothing): a copy the group names that no one's table tells of is taken turns with.
    gb::MemoryAdmission::instance().join();
    return gb::App::start(app);
}
