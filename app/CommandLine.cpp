#include "CommandLine.h"

#include "Version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int UsageError = 2;

struct QtOption
{
    const char *name;
    const char *valueName; // nullptr: a switch
    const char *description;
    bool valueAfterEquals; // Qt also reads -name=value, not only -name value
};

// The options that Qt's application objects and its X11 platform read from
// argv (QCoreApplication, QGuiApplication, QApplication, the xcb platform).
// -geometry, -icon and -title are X11's names for -qwindowgeometry,
// -qwindowicon and -qwindowtitle. The command-line test gives every one of
// them to the Qt it runs on and fails if Qt leaves one unread.
constexpr QtOption QtOptions[] = {
    {"qmljsdebugger", "value", "Qt's QML debugger; unused, as the program has no QML.", true},
    {"platform", "name[:options]", "Qt's platform for the window: xcb, wayland, offscreen.", false},
    {"platformpluginpath", "path", "Where Qt looks for its platform plugins.", false},
    {"platformtheme", "theme", "Qt's platform theme.", false},
    {"plugin", "plugin", "An additional Qt plugin to load; may be given more than once.", false},
    {"qwindowgeometry", "geometry", "The window's place, in X11's syntax: +50+50.", false},
    {"qwindowicon", "icon", "The window's icon.", false},
    {"qwindowtitle", "title", "The window's title.", false},
    {"reverse", nullptr, "Lays the window out from right to left.", false},
    {"session", "session", "Restores the session the desktop's session manager names.", false},
    {"style", "style", "Qt's widget style: Fusion, Windows.", true},
    {"stylesheet", "file", "A Qt style sheet to apply.", true},
    {"widgetcount", nullptr, "Prints how many widgets were made and left at the end.", false},
    {"testability", nullptr, "Loads Qt's testability plugin.", false},
    {"display", "display", "The X display to open the window on, instead of DISPLAY.", false},
    {"name", "name", "The window's instance name for the X window manager.", false},
    {"visual", "id", "The X visual to use.", false},
    {"nograb", nullptr, "Never grabs the mouse (X11).", false},
    {"dograb", nullptr, "Grabs the mouse even under a debugger (X11).", false},
    {"geometry", "geometry", "X11's name for -qwindowgeometry.", false},
    {"icon", "icon", "X11's name for -qwindowicon.", false},
    {"title", "title", "X11's name for -qwindowtitle.", false},
};

const QtOption *qtOption(const QString &name)
{
    for (const QtOption &option : QtOptions) {
        if (name == QLatin1StringView(option.name))
            return &option;
    }
    return nullptr;
}

} // namespace

CommandLine::CommandLine(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    describe(parser, false);
    if (!parser.parse(arguments)) {
        refuse(parser.errorText());
        return;
    }
    if (!parser.positionalArguments().isEmpty()) {
        refuse(QStringLiteral("unexpected argument '%1': the game takes no file or other argument.")
                   .arg(parser.positionalArguments().constFirst()));
        return;
    }
    // Qt reads most of its options only with the value as the next argument;
    // a value after '=' would reach Qt unread.
    for (const QString &argument : std::as_const(arguments).sliced(1)) {
        if (!argument.startsWith(u'-') || !argument.contains(u'='))
            continue;
        QString name = argument.section(u'=', 0, 0);
        name.remove(0, name.startsWith(QStringLiteral("--")) ? 2 : 1);
        const QtOption *option = qtOption(name);
        if (option && !option->valueAfterEquals) {
            refuse(QStringLiteral("Qt reads the value of '-%1' as the next argument, not after '='.").arg(name));
            return;
        }
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        m_answer = helpText(parser.isSet(QStringLiteral("help-all")));
        return;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        m_answer = QStringLiteral("tamakoro " TAMAKORO_VERSION "\n");
        return;
    }
    m_namesPlatform = parser.isSet(QStringLiteral("platform"));
    m_speaks = parser.isSet(QStringLiteral("speak"));
    m_xDisplay = parser.value(QStringLiteral("display")).toLocal8Bit();
}

int CommandLine::answer() const
{
    std::fputs(m_answer.toLocal8Bit().constData(), m_status == 0 ? stdout : stderr);
    return m_status;
}

void CommandLine::describe(QCommandLineParser &parser, bool withQtOptions)
{
    // Qt's own options are single-dash words (-platform), which must not read
    // as a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Calls bingo numbers on one screen while the players mark their own cards.\n"
        "Its music is BGM.mid in the current folder.\n"
        "Qt's own options (-platform, -display, -style, -reverse and the others that\n"
        "--help-all lists) are passed on to Qt."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(QStringLiteral("speak"),
        QStringLiteral("Speaks each call aloud for the room (\"B 7\"), through the desktop's speech "
                       "(speech-dispatcher), with the host's voice and rate.")));
    for (const QtOption &qt : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString::fromLatin1(qt.description));
        if (qt.valueName)
            option.setValueName(QString::fromLatin1(qt.valueName));
        if (!withQtOptions)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString CommandLine::helpText(bool withQtOptions)
{
    QCommandLineParser parser;
    describe(parser, withQtOptions);
    // Without an application object Qt cannot name the program in its usage line.
    QString text = parser.helpText();
    return QStringLiteral("Usage: tamakoro [options]") + text.sliced(text.indexOf(u'\n'));
}

void CommandLine::refuse(const QString &problem)
{
    m_answer = QStringLiteral("tamakoro: %1\n").arg(problem) + helpText(false);
    m_status = UsageError;
}
