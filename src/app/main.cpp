#include "app/app.h"
#include "app/closesignals.h"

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
    return gb::App::start(app);
}
