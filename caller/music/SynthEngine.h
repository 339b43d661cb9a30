#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <functional>

// What the music player needs of a synthesizer with an audio output. The
// FluidSynth one lives in a module of its own, loaded once the window is up,
// so that the program starts without loading FluidSynth and its libraries.
class SynthEngine
{
public:
    virtual ~SynthEngine() = default;

    // Loads a soundfont, by default the system's General MIDI one.
    virtual bool loadSoundFont(const QString &path = {}) = 0;
    // Opens the audio output; false when there is none.
    virtual bool startAudio() = 0;
    virtual bool hasAudio() const = 0;

    // Plays a checked standard MIDI file from its beginning, once, replacing
    // whatever played before.
    virtual void play(const QByteArray &midi) = 0;
    // Stops the music; silence from the next audio block.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Muted output is exact silence from the next audio block; the music
    // goes on underneath.
    virtual void setSilent(bool silent) = 0;
    virtual bool isSilent() const = 0;

    // Called on the audio thread after every block, with whether the block
    // carries any sound; for measuring the audio path.
    using BlockObserver = std::function<void(bool audible)>;
    virtual void setBlockObserver(BlockObserver observer) = 0;
    virtual int sampleRate() const = 0;
    // Frames in one block of the audio output.
    virtual int periodFrames() const = 0;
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
