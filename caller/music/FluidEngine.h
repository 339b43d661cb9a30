#pragma once

#include "SynthEngine.h"

#include <fluidsynth.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>


// One FluidSynth synthesizer with one audio output for the program's life.
// Opening or closing an audio driver can block for more than a second, so the
// output stays open and silence is made inside its callback; while nothing
// plays, the callback sleeps instead of feeding the output zeros, so an idle
// program costs no CPU (the sound server plays silence meanwhile). A MIDI player is
// created for each play and deleted on stop; both happen under a lock that the
// audio callback only tries, so the window never waits for more than one
// audio block and the callback never waits at all.
class FluidEngine : public SynthEngine
{
public:
    FluidEngine();
    ~FluidEngine() override;

    FluidEngine(const FluidEngine &) = delete;
    FluidEngine &operator=(const FluidEngine &) = delete;

    // Loads a soundfont, by default the system's General MIDI one. Takes tens
    // of milliseconds: call it before startAudio(), away from the window.
    bool loadSoundFont(const QString &path = {}) override;

    // Opens the audio output, PulseAudio first, then ALSA, and waits (five
    // seconds at most) until it has taken its first block: a new stream can
    // take seconds for that. False when there is no sound server and no sound
    // card; everything else still works silently.
    bool startAudio() override;
    bool hasAudio() const override { return bool(m_driver); }

    // Plays a checked standard MIDI file from its beginning, once, replacing
    // whatever played before.
    void play(const QByteArray &midi) override;
    // Stops the player, cuts every voice and deletes the player. Silence
    // starts with the next audio block. Does nothing when nothing plays.
    void stop() override;
    bool isPlaying() const override;

    // Muted output is exact silence from the next audio block; the music
    // goes on underneath, as a muted player would.
    void setSilent(bool silent) override { m_silent.store(silent); }
    bool isSilent() const override { return m_silent.load(); }

    void setBlockObserver(BlockObserver observer) override;

    // Renders frames the way the audio output does; for use without one.
    void render(float *left, float *right, int frames);
    int sampleRate() const override;
    int periodFrames() const override;

private:
    struct SettingsDeleter { void operator()(fluid_settings_t *) const; };
    struct SynthDeleter { void operator()(fluid_synth_t *) const; };
    struct DriverDeleter { void operator()(fluid_audio_driver_t *) const; };
    struct PlayerDeleter { void operator()(fluid_player_t *) const; };

    static int audioCallback(void *data, int len, int nfx, float *fx[], int nout, float *out[]);
    static int process(void *data, int len, int nfx, float *fx[], int nout, float *out[]);
    void stopLocked();
    void setAwake(bool awake);

    std::unique_ptr<fluid_settings_t, SettingsDeleter> m_settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> m_synth;
    std::unique_ptr<fluid_audio_driver_t, DriverDeleter> m_driver;
    std::unique_ptr<fluid_player_t, PlayerDeleter> m_player;

    mutable std::mutex m_renderLock; // held while rendering and while the player changes
    std::atomic<bool> m_silent{ false };
    std::mutex m_observerLock; // only ever contended by setBlockObserver()
    BlockObserver m_observer;

    // The audio callback sleeps while neither is set.
    std::mutex m_idleLock;
    std::condition_variable m_wake;
    bool m_awake = false;
    bool m_closing = false;
    bool m_flowing = false;  // the output has taken its first block
    int m_callbacks = 0;     // audio thread only, counted up to 2
    bool m_soundFontLoaded = false;
};
