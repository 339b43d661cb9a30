#pragma once

#include "SynthEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Reads and checks the background music file before FluidSynth sees it.
// FluidSynth parses a file on its audio thread and trusts its chunk lengths:
// a FIFO blocks that thread, a bogus chunk length can make it loop forever
// and a huge file costs many times its size in memory. So the file is read
// here, on the music thread, without blocking on special files, and only a
// well-formed standard MIDI file of a sane size is handed on.
class MidiFile
{
public:
    // What FluidSynth holds while it plays, and how late the roll's music
    // starts, grow with the file (figures in docs/developers.md); song files
    // are rarely above 100 KiB.
    static constexpr qint64 MaxSize = 4 * 1024 * 1024;

    // The file's bytes and program events if it is a regular file of at
    // most MaxSize bytes that parse() accepts; empty otherwise, with why in
    // `why` if given. Never blocks on special files. The file is walked
    // once.
    static Music load(const QString &path, QString *why = nullptr);

    // The bytes and their program events if they are a standard MIDI file
    // that FluidSynth can play, empty otherwise (and why in `why`): an
    // "MThd" header of length 6, format 0 to 2, 1 to MaxTracks tracks (one
    // for format 0), a positive ticks-per-quarter division, and that many
    // "MTrk" chunks right after the header, inside the data, whose events
    // are all complete and end inside their chunk.
    static Music parse(const QByteArray &bytes, QString *why = nullptr);

    // FluidSynth keeps at most 128 tracks of a file, and reads a count of
    // 128 as none (docs/outside-programs.md).
    static constexpr int MaxTracks = 127;

private:
    struct TimedEvent;
    // Empty when the bytes are a playable file, else why not.
    static QString walk(const QByteArray &bytes, QList<TimedEvent> &events);
};
