#include "Application.h"

#include "AppFonts.h"
#include "Version.h"

Application::Application(int &argc, char **argv)
    : QApplication(beforeQt(argc), argv)
{
    setApplicationName(QStringLiteral("Tamakoro"));
    setApplicationVersion(QStringLiteral(TAMAKORO_VERSION));
    setDesktopFileName(QStringLiteral(TAMAKORO_APP_ID));
    AppFonts::installSubstitutions();
}

int &Application::beforeQt(int &argc)
{
    AppFonts::allowSynthesizedBold();
    return argc;
}
