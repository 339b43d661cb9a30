#pragma once

#include <QByteArray>
#include <QString>

class QCommandLineParser;

// The command line, read before Qt's application object exists, so that
// --help and --version need no display and load neither a window system nor
// a sound library. The game itself opens no file and takes one option,
// --speak; the program reads that, its help and version options and Qt's
// own options (-platform, -display, -style and the rest of QtOptions in
// CommandLine.cpp), which stay in argv for the application object to take;
// main() says on stderr when the Qt it runs on leaves one of them unread.
// Anything else is refused with exit status 2.
class CommandLine
{
public:
    CommandLine(int argc, char **argv);

    // False when the command line asks for the help or the version, or is
    // wrong; answer() then prints that and returns the exit status.
    bool startsGame() const { return m_answer.isEmpty(); }
    int answer() const;

    // What the user named for Qt: a platform (-platform), an X display (-display).
    bool namesPlatform() const { return m_namesPlatform; }
    QByteArray xDisplay() const { return m_xDisplay; }
    // Whether the calls are to be spoken aloud for the room (--speak).
    bool speaks() const { return m_speaks; }
    // Whether an argument is an option of the program's own that starts the
    // game (--speak), which Qt leaves in the arguments.
    static bool isOwnOption(const QString &argument)
    {
        return argument == QLatin1String("--speak") || argument == QLatin1String("-speak");
    }

private:
    static void describe(QCommandLineParser &parser, bool withQtOptions);
    static QString helpText(bool withQtOptions);
    void refuse(const QString &problem);

    QString m_answer;
    int m_status = 0;
    bool m_namesPlatform = false;
    bool m_speaks = false;
    QByteArray m_xDisplay;
};
