#pragma once

class QApplication;
class QMainWindow;

namespace gb {

class MainShellWindow;

// Start-up and shut-down of the program.
class App
{
public:
    // Runs the program: builds the shared objects, opens and places the main window with the
    // splash screen over it, writes the registry defaults, and runs the event loop until the
    // main window closes; then calls off the work its windows left on the worker threads and
    // waits for what is left of it (endWorkOnWorkers()). Returns the exit code. A close from
    // outside (SIGTERM, SIGHUP, SIGINT) at any moment of the start cancels what is on the
    // screen (the settings database's error box, the splash screen's hold) and ends it with 0.
    static int start(QApplication &app);

    // Places the main window from the "Window" values and shows it maximised: a stored
    // "Zoomed" (2) only maximises; a stored "Iconic" (2) uses (0, 0) and 400 x 400; otherwise
    // the stored origin and size, a width or height of 0 becoming 400. The rectangle set is
    // the window's restore rectangle.
    static void placeMainWindow(QMainWindow &window);

    // The start-up steps after the main window is shown: the registry defaults and the
    // "Folders" option.
    static void writeDefaults();

private:
    // All of start() up to the end of the event loop, the main window gone with it.
    static int run(QApplication &app);
};

} // namespace gb
