#pragma once

#include <QApplication>

// Tamakoro's application object: bold synthesis allowed before Qt's
// application exists, the font substitutions after it, and the program's
// name, version and desktop id. The tests and benchmarks start the same way.
//
// It also keeps back the diagnostics of Qt's screen-reader bridge, which a
// screen reader sets off in any game: the bridge's warnings category, and
// the lines about keys the screen reader answered too late that the bridge
// prints without a category. QT_LOGGING_RULES="qt.accessibility.atspi.warning=true"
// shows them all.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

private:
    // Whether the message is one that the application keeps back.
    static bool keptBack(QtMsgType type, const QString &message);
    static int &beforeQt(int &argc);
    static void quietBridge(QtMsgType type, const QMessageLogContext &context, const QString &message);
};
