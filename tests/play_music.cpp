// Plays a MIDI file through the program's own music player (the synthesizer
// module, the music thread, the system's audio output) with the given
// soundfont, so that a test can read what it logs:
//   play_music SOUNDFONT FILE
// The player, once destroyed, has run every job posted to it: loading the
// module, the soundfont and the output, and the Play, which does not start.
#include "MidiPlayer.h"

#include <QCoreApplication>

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
    return 0;
}
