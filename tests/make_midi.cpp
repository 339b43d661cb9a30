// Writes a test melody as a standard MIDI file, for the end-to-end tests and
// the benchmarks: make_midi PATH [NOTES [LEAD_IN_TICKS]]. With --seeds DIR it
// writes a handful of different valid files there, to seed the fuzzer.
#include "MidiBuilder.h"
#include "TestFiles.h"

#include <QDir>

#include <cstdio>

namespace {

int writeSeeds(const QString &dir)
{
    using M = MidiBuilder;
    const QByteArray note = M::vlq(0) + "\x90\x3C\x64" + M::vlq(120) + QByteArray("\x80\x3C\x00", 3);
    const QList<QByteArray> seeds = {
        M::melody(1),
        M::melody(6, 240),
        M::file({ note + M::endOfTrack(), note + note + M::endOfTrack() }),
        M::file({ M::vlq(0) + "\x90\x3C\x64" + M::vlq(60) + "\x40\x64" + M::vlq(60) + QByteArray("\x3C\x00\x00\x40\x00", 5) + M::endOfTrack() }),
        M::file({ M::vlq(0) + QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7) + M::vlq(0) + QByteArray("\xFF\x03\x04name", 7) + note + M::endOfTrack() }),
        M::file({ M::vlq(0) + QByteArray("\xFF\x51\x03\x0F\x42\x40", 6) + note + M::vlq(10) + QByteArray("\xFF\x51\x03\x01\x00\x00", 6) + M::vlq(0) + "\xB0\x07\x50" + M::vlq(0) + "\xE0\x00\x50" + note + M::endOfTrack() }, 96),
    };
    QDir().mkpath(dir);
    for (int i = 0; i < seeds.size(); ++i) {
        if (!writeFile(QStringLiteral("%1/seed%2.mid").arg(dir).arg(i), seeds.at(i)))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_midi PATH [NOTES [LEAD_IN_TICKS]]\n");
        return 2;
    }
    if (QByteArray(argv[1]) == "--seeds")
        return argc > 2 ? writeSeeds(QString::fromLocal8Bit(argv[2])) : 2;
    const int notes = argc > 2 ? std::atoi(argv[2]) : 400;
    const int leadIn = argc > 3 ? std::atoi(argv[3]) : 0;
    if (!writeFile(QString::fromLocal8Bit(argv[1]), MidiBuilder::melody(notes, quint32(leadIn)))) {
        std::fprintf(stderr, "make_midi: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
