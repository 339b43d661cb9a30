#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <QString>

#include <functional>
#include <set>
#include <utility>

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

class SynthProbe;

// What the music player needs of a synthesizer with an audio output. The
// FluidSynth one lives in a module of its own, loaded once the window is up,
// so that the program starts without loading FluidSynth and its libraries.
//
// Every method is called on one thread, the player's music thread (in tests
// the test's), but probe(), which any thread may call. Only startAudio()
// waits for the sound server, and only a moment.
class SynthEngine
{
public:
    virtual ~SynthEngine() = default;

    // Loads a soundfont, by default the system's General MIDI one.
    virtual bool loadSoundFont(const QString &path = {}) = 0;
    // Connects to the sound server, waiting a moment for its answer; from
    // then on every play plays through it (through ALSA when there has never
    // been a server). False when there is no audio output yet.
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

    // What tests and benchmarks look into; the player never uses it.
    virtual SynthProbe *probe() = 0;
};

// Measuring and testing the audio path. isPlaying(), isSilent(),
// setBlockObserver() and render() may be called on any thread;
// pinnedPresets() where the engine's methods are called.
class SynthProbe
{
public:
    // From play() until stop() or the end of the music: what the
    // synthesizer's own player says.
    virtual bool isPlaying() const = 0;
    virtual bool isSilent() const = 0;
    // Whether the output can make sound now: a sound server is connected, or
    // there is none and ALSA is used.
    virtual bool hasAudio() const = 0;
    // Called on the audio thread after every block, with whether the block
    // carries any sound, and with false when stop() stops the stream.
    using BlockObserver = std::function<void(bool audible)>;
    virtual void setBlockObserver(BlockObserver observer) = 0;
    virtual int sampleRate() const = 0;
    // Frames in one block of the audio output.
    virtual int periodFrames() const = 0;
    // Renders frames the way the audio output does; for use without one.
    virtual void render(float *left, float *right, int frames) = 0;
    // The presets kept in memory for the music.
    virtual std::set<Preset> pinnedPresets() const = 0;

protected:
    ~SynthProbe() = default;
};

// What the synthesizer module exports: the interface it was built against
// (the program's TAMAKORO_SYNTH_ABI) and the function that makes a new
// engine, owned by the caller.
struct SynthModule
{
    const char *abi;
    SynthEngine *(*create)();
};

// The module's one exported function, defined there as
//   extern "C" Q_DECL_EXPORT const SynthModule *TAMAKORO_SYNTH_MODULE_ENTRY()
// and looked up by the program under SynthModuleSymbol.
#define TAMAKORO_SYNTH_MODULE_ENTRY tamakoro_synth_module
extern "C" using SynthModuleEntry = const SynthModule *();
inline constexpr char SynthModuleSymbol[] = QT_STRINGIFY(TAMAKORO_SYNTH_MODULE_ENTRY);
