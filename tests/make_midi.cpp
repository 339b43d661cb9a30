// Writes a test melody as a standard MIDI file, for the end-to-end tests and
// the benchmarks: make_midi PATH [NOTES [LEAD_IN_TICKS]].
#include "MidiBuilder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_midi PATH [NOTES [LEAD_IN_TICKS]]\n");
        return 2;
    }
    const int notes = argc > 2 ? std::atoi(argv[2]) : 400;
    const int leadIn = argc > 3 ? std::atoi(argv[3]) : 0;
    QFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = MidiBuilder::melody(notes, quint32(leadIn));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_midi: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
