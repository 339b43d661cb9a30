#pragma once

#include "Module.h"
#include "Version.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QtGlobal>
#include <QString>

#include <utility>

// Why the music is silent (no soundfont, no audio output, a synthesizer module
// from another build: warnings) and what the synthesizer and the sound
// libraries report (debug). Off unless enabled with
// QT_LOGGING_RULES="tamakoro.music=true", so a normal run prints nothing.
Q_DECLARE_LOGGING_CATEGORY(lcMusic)

// What picks the instrument of a channel: its first note, its bank selects
// (controller 0) and its program changes.
struct ProgramEvent
{
    enum Kind : quint8 { FirstNote, BankSelect, ProgramChange };
    Kind kind;
    quint8 channel;
    quint8 value;
    bool operator==(const ProgramEvent &) const = default;
};

// A checked standard MIDI file and its program events, in the order
// FluidSynth's player meets them; both read at each Play.
struct Music
{
    QByteArray midi;
    QList<ProgramEvent> programs;
    bool isEmpty() const { return midi.isEmpty(); }
};

using Preset = std::pair<int, int>; // bank, program

// What the music player needs of a synthesizer with an audio output: the
// boundary between the program and the module that holds FluidSynth, which
// is loaded once the window is up, so that the program starts without
// loading FluidSynth and its libraries.
//
// Every method is called on one thread, the player's music thread (in tests
// the test's). Only startAudio(), and play() while no sound server has ever
// answered, wait for the sound server, and only a moment.
class SynthEngine
{
public:
    virtual ~SynthEngine() = default;

    // Loads the system's General MIDI soundfont: the one FluidSynth's
    // settings name as their default, else default-GM.sf2.
    virtual bool loadSoundFont() = 0;
    // Looks for the sound server, waiting a moment for its answer, so that
    // the first roll does not wait for it; true when one answered. Without
    // one, each play looks for it again and plays through ALSA meanwhile.
    virtual bool startAudio() = 0;

    // Reads the samples of every preset the music selects and lets go of
    // those no longer selected. Can take tens of milliseconds.
    virtual void prepare(const Music &music) = 0;
    // Plays the music from its beginning, once, replacing whatever played
    // before, through the output's stream; prepares the music first when
    // that has not been done.
    virtual void play(const Music &music) = 0;
    // Stops the music and the stream: silence at once, and nothing left
    // running that keeps the sound server's sink awake.
    virtual void stop() = 0;

    // Muted output is exact silence from the next audio block; the music
    // goes on underneath.
    virtual void setSilent(bool silent) = 0;
};

// What the synthesizer module's root object is (Module.h): the maker of
// engines, each owned by its caller.
using SynthFactory = Factory<SynthEngine>;
Q_DECLARE_INTERFACE(SynthFactory, TAMAKORO_SYNTH_IID)
