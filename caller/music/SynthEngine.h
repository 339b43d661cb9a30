#pragma once

#include <QByteArray>
#include <QString>

#include <fluidsynth.h>

#include <atomic>
#include <memory>
#include <mutex>


// One FluidSynth synthesizer with one audio output for the program's life.
// Opening or closing an audio driver can block for more than a second, so the
// output stays open and silence is made inside its callback. A MIDI player is
// created for each play and deleted on stop; both happen under a lock that the
// audio callback only tries, so the window never waits for more than one
// audio block and the callback never waits at all.
class SynthEngine
{
public:
    SynthEngine();
    ~SynthEngine();

    SynthEngine(const SynthEngine &) = delete;
    SynthEngine &operator=(const SynthEngine &) = delete;

    // Loads a soundfont, by default the system's General MIDI one. Takes tens
    // of milliseconds: call it before startAudio(), away from the window.
    bool loadSoundFont(const QString &path = {});
    bool hasSoundFont() const { return m_soundFontLoaded; }

    // Opens the audio output, PulseAudio first, then ALSA. False when there is
    // no sound server and no sound card; everything else still works silently.
    bool startAudio();
    bool hasAudio() const { return bool(m_driver); }

    // Plays a checked standard MIDI file from its beginning, once, replacing
    // whatever played before.
    void play(const QByteArray &midi);
    // Stops the player, cuts every voice and deletes the player. Silence
    // starts with the next audio block. Does nothing when nothing plays.
    void stop();
    bool isPlaying() const;

    // Muted output is exact silence from the next audio block; the music
    // goes on underneath, as a muted player would.
    void setSilent(bool silent) { m_silent.store(silent); }
    bool isSilent() const { return m_silent.load(); }

    // Renders frames the way the audio output does; for use without one.
    void render(float *left, float *right, int frames);
    int sampleRate() const;

private:
    struct SettingsDeleter { void operator()(fluid_settings_t *) const; };
    struct SynthDeleter { void operator()(fluid_synth_t *) const; };
    struct DriverDeleter { void operator()(fluid_audio_driver_t *) const; };
    struct PlayerDeleter { void operator()(fluid_player_t *) const; };

    static int process(void *data, int len, int nfx, float *fx[], int nout, float *out[]);
    void stopLocked();

    std::unique_ptr<fluid_settings_t, SettingsDeleter> m_settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> m_synth;
    std::unique_ptr<fluid_audio_driver_t, DriverDeleter> m_driver;
    std::unique_ptr<fluid_player_t, PlayerDeleter> m_player;

    mutable std::mutex m_renderLock; // held while rendering and while the player changes
    std::atomic<bool> m_silent{ false };
    bool m_soundFontLoaded = false;
};
