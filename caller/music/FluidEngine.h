#pragma once

#include "AudioOutput.h"
#include "PresetPlan.h"
#include "SynthEngine.h"

#include <fluidsynth.h>

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <sys/types.h>

// The FluidSynth engine: one synthesizer, the MIDI player that drives it, the
// presets its music keeps in memory, and an audio output whose stream runs
// from play() to stop() (by default SystemOutput: the sound server, else
// ALSA).
//
// Threads: the engine has none of its own. Its methods run on the player's
// music thread, one at a time; the output's thread calls render(). One lock,
// m_renderLock. Inside it run: every rendered block (render(), and the
// unheard block cutVoices() renders), everything that makes, plays or
// deletes the MIDI player (its timer is on FluidSynth's list of sample
// timers, which every block walks and calls), and every change to the
// channels. Outside it run what FluidSynth guards itself: loading the
// soundfont, pinning and unpinning presets (FluidSynth's own lock; the audio
// thread renders on meanwhile) and the settings. render() is called under
// the output's own lock where it has one (libpulse's mainloop lock), so that
// lock is always taken before m_renderLock, never after: the engine never
// holds m_renderLock while it starts or stops the output. m_pinned, the
// prepared music and its plan are the music thread's alone; m_silent is read
// by render() without the lock.
class FluidEngine : public SynthEngine
{
public:
    // Plays through the output `open` makes; by default the system's.
    explicit FluidEngine(OpenAudioOutput open = {});
    ~FluidEngine() override;
    FluidEngine(const FluidEngine &) = delete;
    FluidEngine &operator=(const FluidEngine &) = delete;

    bool loadSoundFont() override;
    bool startAudio() override;
    void prepare(const Music &music) override;
    void play(const Music &music) override;
    void stop() override;
    void setSilent(bool silent) override { m_silent.store(silent); }

private:
    static constexpr int PeriodFrames = 256;
    static constexpr int Polyphony = 64;

    struct SettingsDeleter { void operator()(fluid_settings_t *p) const { delete_fluid_settings(p); } };
    struct SynthDeleter { void operator()(fluid_synth_t *p) const { delete_fluid_synth(p); } };
    struct PlayerDeleter { void operator()(fluid_player_t *p) const { delete_fluid_player(p); } };

    // Which file is at a path: another one, or the same one written to,
    // differs.
    struct FileStamp
    {
        dev_t device;
        ino_t inode;
        off_t size;
        long long modifiedSeconds;
        long modifiedNanoseconds;
        bool operator==(const FileStamp &) const = default;
    };
    static std::optional<FileStamp> stamp(const QByteArray &file);

    static void render(void *engine, float *left, float *right, int stride, int frames);
    bool exists(int bank, int program) const;
    // Loads the soundfont at m_soundFontFile unless one is loaded; false
    // when none could be, or the file changed while it was read.
    bool openSoundFont();
    // Unloads the soundfont, stopping the music and letting go of every pin.
    void closeSoundFont();
    // Whether the file at m_soundFontFile is still the one loaded.
    bool soundFontUnchanged() const;
    // Plans and pins the music's presets, loading the soundfont anew if
    // need be; false, with a line in the music log, when its samples
    // cannot be read.
    bool ready(const Music &music);
    // Pins what `wanted` has and is not pinned yet, then unpins what is
    // pinned and `wanted` lacks. False when a preset's samples could not be
    // read from the file as it was loaded (the file gone, emptied or
    // replaced, before or while they are read). FluidSynth then counts
    // samples as read that it never read, and would play them: the
    // soundfont has to be unloaded.
    bool keepPinned(const std::set<Preset> &wanted);

    // These three run with m_renderLock held.
    void removePlayer();
    // Gives a channel what FluidSynth's system reset gives it, without the
    // reset's selecting the default preset on every channel.
    void resetChannel(int channel);
    // Cuts the voices without their release, so nothing rings on after a
    // stop, channel by channel (docs/outside-programs.md, FluidSynth, says why). FluidSynth
    // carries the cut out at its next render and fades the voices over a
    // few samples, so one block is rendered here, unheard, to keep the
    // remains of this music out of the next.
    void cutVoices();

    const OpenAudioOutput m_open;
    std::unique_ptr<fluid_settings_t, SettingsDeleter> m_settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> m_synth;
    QByteArray m_soundFontFile; // where the soundfont is read from
    int m_soundFont = -1;       // FluidSynth's id, once loaded
    FileStamp m_soundFontStamp{}; // the file as it was loaded

    std::set<Preset> m_pinned;
    QByteArray m_preparedMidi; // the music last prepared, and its plan
    PresetPlan m_plan;
    QByteArray m_unreadyMidi; // the music whose prepare() failed last
    bool m_streaming = false;

    std::mutex m_renderLock;
    // After m_synth, which it refers to: it goes first.
    std::unique_ptr<fluid_player_t, PlayerDeleter> m_player; // m_renderLock
    std::atomic<bool> m_silent{ false };
    // Last: its thread renders through everything above.
    std::unique_ptr<AudioOutput> m_output;
};
