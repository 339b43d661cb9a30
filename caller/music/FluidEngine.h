#pragma once

#include "AudioOutput.h"
#include "SynthEngine.h"

#include <fluidsynth.h>

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>



// One FluidSynth synthesizer with an audio output that is kept for the
// program's life. Opening or closing an output can block for seconds, so the
// output stays open, silence is made inside its callback, and a keeper thread
// watches it: when the output fails (the sound server restarted) or none could
// be opened, the keeper opens a new one, so music comes back by itself. While
// nothing plays, the callback sleeps instead of feeding the output zeros, so
// an idle program costs no CPU; a sound server that went away meanwhile shows
// when music wakes the callback and the output stops calling it. A MIDI
// player is created for each play and deleted on stop; both happen under a
// lock that the audio callback only tries, so the window never waits for more
// than one audio block and the callback never waits at all.
class FluidEngine : public SynthEngine
{
public:
    // Dynamic: a preset's samples are read from the soundfont when music
    // that uses it is played, and let go when music that does not use it
    // is; nothing is read before the first music. Full: the whole soundfont
    // is read at once, as FluidSynth does by default.
    enum class SampleLoading { Dynamic, Full };

    FluidEngine();
    // Outputs come from `open` in place of FluidSynth's audio drivers.
    explicit FluidEngine(OpenAudioOutput open, SampleLoading loading = SampleLoading::Dynamic);
    explicit FluidEngine(SampleLoading loading);
    ~FluidEngine() override;

    FluidEngine(const FluidEngine &) = delete;
    FluidEngine &operator=(const FluidEngine &) = delete;

    // Loads a soundfont, by default the system's General MIDI one. Takes tens
    // of milliseconds: call it before startAudio(), away from the window.
    bool loadSoundFont(const QString &path = {}) override;

    // Opens the audio output, PulseAudio first, then ALSA, and waits (five
    // seconds at most) until it has taken its first block: a new stream can
    // take seconds for that. From then on the output is kept: reopened when
    // it fails, and tried again every RetryInterval while there is none.
    // False when no output is flowing yet; everything still works, silently.
    bool startAudio() override;
    // Whether an output is open and flowing now.
    bool hasAudio() const override;

    // Plays a checked standard MIDI file from its beginning, once, replacing
    // whatever played before. The samples of every preset the file selects
    // are read here, before its first block, so that the player's program
    // changes on the audio thread never read or free samples.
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

    // An output that has not called back for this long while music is
    // wanted has failed: a dead sound server ends its thread at the next
    // write. Long enough for a stalled but live one to catch up.
    static constexpr std::chrono::milliseconds StallLimit{ 1000 };
    // How often the keeper looks at the output.
    static constexpr std::chrono::milliseconds KeeperPoll{ 500 };
    // How long a new output may take to start flowing.
    static constexpr std::chrono::milliseconds FlowLimit{ 5000 };
    // How often an output is tried while there is none.
    static constexpr std::chrono::milliseconds RetryInterval{ 1000 };
    static constexpr int Polyphony = 64;

private:
    struct SettingsDeleter { void operator()(fluid_settings_t *) const; };
    struct SynthDeleter { void operator()(fluid_synth_t *) const; };
    struct PlayerDeleter { void operator()(fluid_player_t *) const; };
    using Clock = std::chrono::steady_clock;

    using Preset = std::pair<int, int>; // bank, program
    static constexpr int MidiChannels = 16;
    static constexpr int DrumChannel = 9;
    static constexpr int DrumBank = 128;
    struct ChannelPlan
    {
        std::set<Preset> presets;                      // every preset the file selects
        std::array<bool, MidiChannels> defaults{};     // channels that start on the default preset
    };
    struct Music
    {
        QByteArray midi;
        ChannelPlan plan;
    };
    ChannelPlan planChannels(const QByteArray &midi) const;
    void prepareChannels(const ChannelPlan &plan);
    void resetChannel(int channel);
    void startLocked(const Music &music);
    void startWaiting(std::unique_lock<std::mutex> &idle);
    void cancelWaiting();

    static int audioCallback(void *data, int len, int nfx, float *fx[], int nout, float *out[]);
    static int process(void *data, int len, int nfx, float *fx[], int nout, float *out[]);
    void stopLocked();
    void setAwake(bool awake);
    void keepOutput();
    bool outputFailed(Clock::time_point now) const;
    void reopenOutput(std::unique_lock<std::mutex> &idle);

    const OpenAudioOutput m_open;
    const SampleLoading m_sampleLoading;
    int m_soundFont = -1;       // FluidSynth's id, once loaded
    std::set<Preset> m_pinned;  // the presets the music selects, kept loaded (m_renderLock)

    // Everything from here to m_output is used by the audio callback.
    std::unique_ptr<fluid_settings_t, SettingsDeleter> m_settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> m_synth;
    std::unique_ptr<fluid_player_t, PlayerDeleter> m_player;

    mutable std::mutex m_renderLock; // held while rendering and while the player changes
    std::atomic<bool> m_silent{ false };
    std::mutex m_observerLock; // only ever contended by setBlockObserver()
    BlockObserver m_observer;

    // Guards what follows but m_lastCall; the callback sleeps on m_wake
    // while none of m_awake, m_closing and m_releasing is set, and the
    // keeper waits on it.
    mutable std::mutex m_idleLock;
    std::condition_variable m_wake;
    bool m_awake = false;
    bool m_closing = false;
    bool m_releasing = false;    // the keeper is deleting a failed output
    bool m_retryNow = false;     // a play wants an output now
    bool m_flowing = false;      // the current output has taken its first block
    bool m_triedOnce = false;    // the first attempt to open an output is over
    bool m_pulseServed = false;  // once PulseAudio has served, reopen through it only
    std::optional<Music> m_waiting; // music whose samples the keeper is to read
    bool m_loading = false;      // the keeper is reading samples for music
    int m_callbacks = 0;         // of the current output, counted up to 2
    Clock::time_point m_lastTry;  // when an output was last opened or tried
    std::atomic<Clock::rep> m_lastCall{ 0 }; // when the callback last ran
    Clock::time_point m_awakeSince;          // when music last woke the callback

    // Destroyed first, and stopped explicitly before that by the destructor:
    // the keeper, then the output, whose thread runs the callback.
    std::unique_ptr<AudioOutput> m_output;
    std::thread m_keeper;
};
