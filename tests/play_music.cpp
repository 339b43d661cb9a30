// Plays a MIDI file through the program's own music player (the synthesizer
// module, the music thread, the system's audio output) with the given
// soundfont as FluidSynth's default, so that a test can read what it logs:
//   play_music SOUNDFONT FILE
// The player, once destroyed, has run every job posted to it: loading the
// module, the soundfont and the output, and the Play, which does not start.
#include "DefaultSoundFont.h"
#include "MidiPlayer.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    DefaultSoundFont::set(argv[1]);
    MidiPlayer player;
    player.setFileName(QString::fromLocal8Bit(argv[2]));
    player.setCommand(QStringLiteral("Open"));
    player.setCommand(QStringLiteral("Play"));
    return 0;
}
