#include "AppFonts.h"
#include "Frm_Bingo.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    AppFonts::allowSynthesizedBold();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamakoro"));
    QApplication::setApplicationVersion(QStringLiteral(TAMAKORO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TAMAKORO_APP_ID));
    AppFonts::installSubstitutions();

    Frm_Bingo window;
    window.show();
    return app.exec();
}
