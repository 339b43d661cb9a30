#include "Application.h"

#include "AppFonts.h"
#include "Version.h"

#include <QLoggingCategory>

Application::Application(int &argc, char **argv)
    : QApplication(beforeQt(argc), argv)
{
    setApplicationName(QStringLiteral("Tamakoro"));
    setApplicationVersion(QStringLiteral(TAMAKORO_VERSION));
    setDesktopFileName(QStringLiteral(TAMAKORO_APP_ID));
    AppFonts::installSubstitutions();
    // Qt 6.8 made its screen-reader bridge's diagnostics warnings, and a
    // screen reader sets them off in any game: Orca goes on asking about the
    // About window and a message box for a moment after they closed and were
    // discarded, it listens for a window event Qt does not know, and the
    // message box's label reports text changes without a text interface.
    // Qt 6.4 kept them as debug messages; so does Tamakoro. QT_LOGGING_RULES
    // still turns them on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.atspi.warning=false"));
}

int &Application::beforeQt(int &argc)
{
    AppFonts::allowSynthesizedBold();
    return argc;
}
