#pragma once

#include "PresetPlan.h"
#include "SynthEngine.h"

#include <fluidsynth.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// One FluidSynth synthesizer and the MIDI player that drives it.
//
// Threads: render() runs on the audio thread; setSilent(), isSilent(),
// isPlaying() and setObserver() on any thread; everything else on the music
// thread. One lock, m_renderLock. Inside it run: every render (render(), and
// the silent block cutVoices() renders), everything that makes, plays or
// deletes the player (the player's timer is on FluidSynth's list of sample
// timers, which every rendered block walks and calls), every change to the
// channels, and the block observer. Outside it run what FluidSynth guards
// itself: loading the soundfont, pinning and unpinning presets (FluidSynth's
// own lock; the audio thread renders on meanwhile) and the settings.
// render() is called under the audio output's own lock where it has one
// (libpulse's mainloop lock), so that lock is always taken before
// m_renderLock, never after.
class Synthesizer
{
public:
    // Dynamic: a preset's samples are read when it is pinned, and let go
    // when it is unpinned; nothing is read before the first music. Full:
    // the whole soundfont is read at once, as FluidSynth does by default.
    enum class SampleLoading { Dynamic, Full };

    explicit Synthesizer(SampleLoading loading);
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    bool loadSoundFont(const QString &path);
    bool hasSoundFont() const { return m_soundFont >= 0; }
    bool exists(int bank, int program) const;
    // Reads (or lets go of) a preset's samples; can take tens of
    // milliseconds, during which the audio thread renders on. pin() is false
    // when the samples could not be read, and the preset is not pinned.
    bool pin(const Preset &preset);
    void unpin(const Preset &preset);

    // Ends what played, gives every channel the state a reset gives it and
    // the plan's default presets, and a new player on the music, which the
    // next block plays; a player that FluidSynth refuses is let go at once,
    // and then nothing plays.
    void start(const QByteArray &midi, const PresetPlan &plan);
    // Deletes the player and cuts every voice: the next block is silent.
    void stop();
    bool isPlaying() const;

    void setSilent(bool silent) { m_silent.store(silent); }
    bool isSilent() const { return m_silent.load(); }
    void setObserver(SynthProbe::BlockObserver observer);
    // Tells the observer that the music stopped.
    void observeSilence();

    // Renders frames into left[i * stride] and right[i * stride].
    void render(float *left, float *right, int stride, int frames);

    fluid_settings_t *settings() const { return m_settings.get(); }
    int sampleRate() const;
    int periodFrames() const;

    static constexpr int PeriodFrames = 256;

private:
    static constexpr int Polyphony = 64;

    struct SettingsDeleter { void operator()(fluid_settings_t *p) const { delete_fluid_settings(p); } };
    struct SynthDeleter { void operator()(fluid_synth_t *p) const { delete_fluid_synth(p); } };
    struct PlayerDeleter { void operator()(fluid_player_t *p) const { delete_fluid_player(p); } };

    // These three run with m_renderLock held.
    void removePlayer();
    // Gives a channel what FluidSynth's system reset gives it, without the
    // reset's selecting the default preset on every channel.
    void resetChannel(int channel);
    // Cuts the voices without their release, so nothing rings on after a
    // stop: channel by channel, since in FluidSynth 2.3 the voices go on
    // sounding when all channels are asked at once (-1). FluidSynth carries
    // the cut out at its next render and fades the voices over a few
    // samples, so one block is rendered here, unheard, to keep the remains
    // of this music out of the next.
    void cutVoices();

    const SampleLoading m_loading;
    std::unique_ptr<fluid_settings_t, SettingsDeleter> m_settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> m_synth;
    int m_soundFont = -1; // FluidSynth's id, once loaded

    mutable std::mutex m_renderLock;
    // After m_synth, which it refers to: it goes first.
    std::unique_ptr<fluid_player_t, PlayerDeleter> m_player; // m_renderLock
    SynthProbe::BlockObserver m_observer;                     // m_renderLock
    std::atomic<bool> m_silent{ false };
};
