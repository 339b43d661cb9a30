/*
 * Wraps start-up around QApplication's constructor and then filters Qt's log: each message reaches
 * quietBridge(), which drops what keptBack() names and hands the rest to the handler installed
 * before.
 */
#include "Application.h"

#include "AppFonts.h"
#include "Version.h"

#include <QLoggingCategory>

namespace {

QtMessageHandler passOn = nullptr;

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(beforeQt(argc), argv)
{
    setApplicationName(QStringLiteral("Tamakoro"));
    setApplicationVersion(QStringLiteral(TAMAKORO_VERSION));
    setDesktopFileName(QStringLiteral(TAMAKORO_APP_ID));
    AppFonts::installSubstitutions();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.atspi.warning=false"));
    passOn = qInstallMessageHandler(quietBridge);
}

bool Application::keptBack(QtMsgType type, const QString &message)
{
    // A category object of the same name follows the same filter rules, so this one tells whether
    // the environment has turned the warnings back on.
    static const QLoggingCategory bridge("qt.accessibility.atspi");
    return type == QtWarningMsg && !bridge.isWarningEnabled()
        && (message.startsWith(QLatin1String("QSpiApplication::keyEventError"))
            || message.startsWith(QLatin1String("QSpiApplication::notifyKeyboardListenerCallback with no queued key")));
}

void Application::quietBridge(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!keptBack(type, message))
        passOn(type, context, message);
}

// Static, since it runs while the base class's arguments are evaluated, before any part of the
// object exists.
int &Application::beforeQt(int &argc)
{
    AppFonts::allowSynthesizedBold();
    return argc;
}
