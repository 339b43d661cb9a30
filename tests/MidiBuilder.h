#pragma once

#include <QByteArray>
#include <QList>

// Builds small standard MIDI files for tests, benchmarks and fuzzing seeds.
// No MIDI file is shipped: each fixture is made where it is used.
class MidiBuilder
{
public:
    static QByteArray vlq(quint32 value)
    {
        QByteArray bytes(1, char(value & 0x7F));
        while (value >>= 7)
            bytes.prepend(char(0x80 | (value & 0x7F)));
        return bytes;
    }

    static QByteArray be(quint32 value, int size)
    {
        QByteArray bytes;
        for (int i = size - 1; i >= 0; --i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
        return bytes;
    }

    static QByteArray chunk(const QByteArray &id, const QByteArray &body)
    {
        return id + be(quint32(body.size()), 4) + body;
    }

    static QByteArray header(int format, int tracks, int division)
    {
        return chunk("MThd", be(format, 2) + be(tracks, 2) + be(division, 2));
    }

    // A whole file from track bodies (events without the chunk header).
    static QByteArray file(const QList<QByteArray> &tracks, int division = 480)
    {
        QByteArray bytes = header(tracks.size() == 1 ? 0 : 1, int(tracks.size()), division);
        for (const QByteArray &track : tracks)
            bytes += chunk("MTrk", track);
        return bytes;
    }

    static QByteArray endOfTrack(quint32 delta = 0) { return vlq(delta) + QByteArray("\xFF\x2F\x00", 3); }

    // A piano melody at 120 beats a minute (480 ticks a beat): silence for
    // leadIn ticks, then `notes` notes of a quarter second each, loud.
    static QByteArray melody(int notes, quint32 leadIn = 0)
    {
        QByteArray track = vlq(0) + QByteArray("\xFF\x51\x03\x07\xA1\x20", 6); // 500000 us a beat
        track += vlq(0) + QByteArray("\xC0\x00", 2);
        quint32 delta = leadIn;
        for (int i = 0; i < notes; ++i) {
            const char key = char(60 + (i * 5) % 24);
            track += vlq(delta) + QByteArray("\x90", 1) + key + char(110);
            track += vlq(240) + QByteArray("\x80", 1) + key + char(0);
            delta = 0;
        }
        return file({ track + endOfTrack() });
    }
};
