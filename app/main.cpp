#include "Application.h"
#include "CommandLine.h"
#include "Frm_Bingo.h"
#include "Voice.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *NoDisplay =
    "tamakoro: no display to open the window on: neither an X11 display (DISPLAY) nor a Wayland display "
    "(WAYLAND_DISPLAY) could be reached; start it from a desktop session (a Wayland one without XWayland "
    "needs the package qt6-wayland)\n";

// Qt's platform for the window, unless the user named one. On a Wayland
// desktop that also offers XWayland, X11 is asked for first: Wayland leaves
// window decorations to the client on GNOME, where Qt's own title bar shows
// minimise and maximise on a window that has neither, and it gives a client
// no say in where a dialog goes, while the compositor's X11 window manager
// honours the window's hints and centres the About window over the caller.
// Wayland alone still gets a window, through qt6-wayland. An X display named
// on the command line means X11.
QByteArray platformFor(const QByteArray &xDisplayOption, const QByteArray &display, const QByteArray &waylandDisplay)
{
    if (!xDisplayOption.isEmpty())
        return QByteArrayLiteral("xcb");
    if (!display.isEmpty())
        return waylandDisplay.isEmpty() ? QByteArrayLiteral("xcb") : QByteArrayLiteral("xcb;wayland");
    if (!waylandDisplay.isEmpty())
        return QByteArrayLiteral("wayland");
    return {};
}

constexpr const char *PlatformFailed =
    "tamakoro: Qt could not start the platform named by -platform or QT_QPA_PLATFORM\n";

QtMessageHandler qtHandler = nullptr;
bool starting = true;
bool platformChosen = false;

// While the application object is made, a fatal message is Qt failing to
// open a display it was pointed at (a server that is gone, a missing
// platform plugin); Qt would abort after it, which reads as a crash. What
// we make of it comes first, then Qt's own reason.
void startupHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg || !starting) {
        qtHandler(type, context, message);
        return;
    }
    std::fputs(platformChosen ? NoDisplay : PlatformFailed, stderr);
    std::fprintf(stderr, "tamakoro: Qt's reason: %s\n", qPrintable(message));
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

int main(int argc, char *argv[])
{
    const CommandLine commandLine(argc, argv);
    if (!commandLine.startsGame())
        return commandLine.answer();
    if (!commandLine.namesPlatform() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QByteArray platform = platformFor(commandLine.xDisplay(), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
        if (platform.isEmpty()) {
            std::fputs(NoDisplay, stderr);
            return EXIT_FAILURE;
        }
        qputenv("QT_QPA_PLATFORM", platform);
        platformChosen = true;
    }
    qtHandler = qInstallMessageHandler(startupHandler);
    Application app(argc, argv);
    starting = false;
    // Qt takes the options it reads out of the arguments: one left over is
    // an option the command line knows as Qt's that this Qt does not read,
    // unless it is one of the program's own.
    for (const QString &left : app.arguments().sliced(1)) {
        if (!CommandLine::isOwnOption(left))
            std::fprintf(stderr, "tamakoro: Qt %s did not read the argument '%s'\n", qVersion(), qPrintable(left));
    }

    // The window makes what follows the game beside it (Frm_Bingo.cpp): what
    // a screen reader is told, and with --speak the calls spoken aloud.
    Frm_Bingo window(commandLine.speaks() ? Voice::system() : nullptr);
    window.show();
    const int status = app.exec();
    // Closing the window ends the program at once. The music's threads may
    // be blocked inside the sound libraries for seconds (a new stream's first
    // write, a sound server that hangs), and the game keeps nothing, so the
    // process ends here without waiting for them and without running a
    // destructor that they could still be using.
    std::fflush(nullptr);
    std::_Exit(status);
}
