// Plays a MIDI file for a moment through the program's own music player (the
// synthesizer module, the music thread, the system's audio output) with the
// given soundfont, so that a test can read what it logs:
//   play_music SOUNDFONT FILE
#include "MidiPlayer.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    MidiPlayer player;
    player.setSoundFont(QString::fromLocal8Bit(argv[1]));
    player.setFileName(QString::fromLocal8Bit(argv[2]));
    player.setCommand(QStringLiteral("Open"));
    player.setCommand(QStringLiteral("Play"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (player.probe()) {
            player.setCommand(QStringLiteral("Stop"));
            player.setCommand(QStringLiteral("Close"));
            app.quit();
        }
    });
    poll.start(50);
    QTimer::singleShot(10'000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
