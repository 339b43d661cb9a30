#include "Application.h"
#include "CommandLine.h"
#include "Frm_Bingo.h"
#include "Voice.h"

#include <QByteArray>
#include <QScreen>
#include <QStringList>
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

// Ends the process at once, with what it printed on stdout and stderr
// written out, and waits for nothing: no destructor runs, no library's
// thread is joined, and no stream is waited for. A library's thread can
// hold a stream of its own locked for as long as its server keeps it
// waiting (libspeechd reads its socket through one), which fflush(nullptr)
// would wait for; stdout and stderr are written only when no thread holds
// them.
[[noreturn]] void endNow(int status)
{
    for (std::FILE *stream : { stdout, stderr }) {
        if (ftrylockfile(stream) == 0) {
            std::fflush(stream);
            funlockfile(stream);
        }
    }
    std::_Exit(status);
}

// The scales at which the window is of use: below, its digits are a few
// pixels high; above, it is larger than the largest screens.
constexpr qreal SmallestScale = 0.5;
constexpr qreal LargestScale = 8;

// What keeps the window from being of use at Qt's scale, which the
// environment (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) and the screens
// set; nothing when every screen's scale is one the window takes. Qt takes
// a factor of 0, below 0, infinite or not a number as it comes, and shows
// no window at all or one of a pixel.
QString scaleProblem(const QGuiApplication &app)
{
    for (const QScreen *screen : app.screens()) {
        const qreal scale = screen->devicePixelRatio();
        if (scale >= SmallestScale && scale <= LargestScale)
            continue;
        QStringList settings;
        for (const char *name : { "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS" }) {
            if (!qEnvironmentVariableIsEmpty(name))
                settings << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
        }
        const QString cause = settings.isEmpty() ? QStringLiteral("the screen's own scale")
                                                 : settings.join(QLatin1String(" and "));
        return QStringLiteral("%1 leaves no usable window: Qt would scale it by %2 on the screen '%3', and it takes "
                              "a scale from %4 to %5, such as 1.5 or 2")
            .arg(cause, QString::number(scale), screen->name(), QString::number(SmallestScale),
                 QString::number(LargestScale));
    }
    return {};
}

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
    endNow(EXIT_FAILURE);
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

    if (const QString problem = scaleProblem(app); !problem.isEmpty()) {
        std::fprintf(stderr, "tamakoro: %s\n", qPrintable(problem));
        return EXIT_FAILURE;
    }

    // The window makes what follows the game beside it (Frm_Bingo.cpp): what
    // a screen reader is told, and with --speak the calls spoken aloud.
    Frm_Bingo window(commandLine.speaks() ? Voice::system() : nullptr);
    window.show();
    const int status = app.exec();
    // Closing the window ends the program at once, and its music and voice
    // with it. The music's and the voice's threads may be blocked inside
    // the sound and speech libraries for as long as their servers take (a
    // new stream's first write, a server that hangs), and the game keeps
    // nothing, so the process ends here without waiting for them and
    // without running a destructor that they could still be using.
    endNow(status);
}
