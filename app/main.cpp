#include "Application.h"
#include "CommandLine.h"
#include "Frm_Bingo.h"

#include <QByteArray>
#include <QLoggingCategory>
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

QtMessageHandler qtHandler = nullptr;

// While the application object is made, a fatal message can only be Qt
// failing to open a display it was pointed at (a server that is gone, a
// missing platform plugin); Qt would abort after it, which reads as a crash.
void startupHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        qtHandler(type, context, message);
        return;
    }
    std::fputs(NoDisplay, stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// Qt's screen-reader bridge gives the screen reader 100 ms to pass each key
// on, then takes the key itself, with every key still waiting for an answer,
// and says so on stderr ("keyEventError"). An answer that comes in time for
// one of those keys then finds none waiting, which it reports too ("with no
// queued key called"). Both are on stderr without the logging category of
// the bridge's other diagnostics, and a busy screen reader sets them off now
// and then. They go with that category (off unless QT_LOGGING_RULES turns
// on qt.accessibility.atspi's warnings), so that a game with a screen reader
// prints nothing, as a game without one does.
bool isLateKeyAnswer(const QString &message)
{
    return message.startsWith(QLatin1String("QSpiApplication::keyEventError"))
        || message.startsWith(QLatin1String("QSpiApplication::notifyKeyboardListenerCallback with no queued key"));
}

void runHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QLoggingCategory bridge("qt.accessibility.atspi");
    if (type == QtWarningMsg && isLateKeyAnswer(message) && !bridge.isWarningEnabled())
        return;
    qtHandler(type, context, message);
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
    }
    qtHandler = qInstallMessageHandler(startupHandler);
    Application app(argc, argv);
    qInstallMessageHandler(runHandler);

    Frm_Bingo window;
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
