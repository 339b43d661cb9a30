#include "FluidEngine.h"

#include "MidiFile.h"
#include "MusicLog.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <mutex>


namespace {

constexpr const char *FallbackSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

void fluidLog(int level, const char *message, void *)
{
    if (level <= FLUID_WARN)
        qCWarning(lcMusic, "fluidsynth: %s", message);
    else
        qCDebug(lcMusic, "fluidsynth: %s", message);
}

void alsaLog(const char *file, int line, const char *function, int, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qCDebug(lcMusic, "alsa: %s:%d (%s): %s", file, line, function, text);
}

// Both libraries print to stderr by default; once per process is enough.
void routeLibraryLogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, fluidLog, nullptr);
        snd_lib_error_set_handler(alsaLog);
    });
}

// One of FluidSynth's own audio drivers.
class FluidOutput : public AudioOutput
{
public:
    explicit FluidOutput(fluid_audio_driver_t *driver) : m_driver(driver) {}

private:
    struct Deleter { void operator()(fluid_audio_driver_t *p) const { delete_fluid_audio_driver(p); } };
    std::unique_ptr<fluid_audio_driver_t, Deleter> m_driver;
};

std::unique_ptr<AudioOutput> openFluidOutput(const char *driver, fluid_settings_t *settings,
                                             fluid_audio_func_t render, void *data)
{
    fluid_settings_setstr(settings, "audio.driver", driver);
    fluid_audio_driver_t *opened = new_fluid_audio_driver2(settings, render, data);
    return opened ? std::make_unique<FluidOutput>(opened) : nullptr;
}

} // namespace

void FluidEngine::SettingsDeleter::operator()(fluid_settings_t *p) const { delete_fluid_settings(p); }
void FluidEngine::SynthDeleter::operator()(fluid_synth_t *p) const { delete_fluid_synth(p); }
void FluidEngine::PlayerDeleter::operator()(fluid_player_t *p) const { delete_fluid_player(p); }

FluidEngine::FluidEngine()
    : FluidEngine(openFluidOutput)
{
}

FluidEngine::FluidEngine(SampleLoading loading)
    : FluidEngine(openFluidOutput, loading)
{
}

FluidEngine::FluidEngine(OpenAudioOutput open, SampleLoading loading)
    : m_open(std::move(open))
    , m_sampleLoading(loading)
{
    routeLibraryLogs();
    m_settings.reset(new_fluid_settings());
    if (!m_settings)
        return;
    // The caller plays one file at a time; the player's clock follows the
    // rendered samples, so it only moves while the callback renders.
    fluid_settings_setstr(m_settings.get(), "player.timing-source", "sample");
    fluid_settings_setint(m_settings.get(), "synth.lock-memory", 0);
    // Blocks of 5.8 ms: a quarter of the wake-ups of FluidSynth's default,
    // so half the CPU, and still far below what a person hears as late.
    fluid_settings_setint(m_settings.get(), "audio.period-size", 256);
    fluid_settings_setint(m_settings.get(), "synth.dynamic-sample-loading",
                          m_sampleLoading == SampleLoading::Dynamic ? 1 : 0);
    // A jingle needs few voices, and each costs memory.
    fluid_settings_setint(m_settings.get(), "synth.polyphony", Polyphony);
    // The player would reset the synthesizer at the end of a file, on the
    // audio thread, selecting (and so reading) the default presets there.
    fluid_settings_setint(m_settings.get(), "player.reset-synth", 0);
    m_synth.reset(new_fluid_synth(m_settings.get()));
}

FluidEngine::~FluidEngine()
{
    // The player goes while the output cannot render it; then the keeper
    // stops, and the output last, while everything its callback uses is
    // still here. Closing wakes a sleeping callback, which deleting the
    // output waits for.
    stop();
    {
        std::lock_guard lock(m_idleLock);
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_keeper.joinable())
        m_keeper.join();
    m_output.reset();
}

bool FluidEngine::loadSoundFont(const QString &path)
{
    if (!m_synth || m_soundFont >= 0)
        return m_soundFont >= 0;
    QByteArray file = QFile::encodeName(path);
    if (file.isEmpty()) {
        char *configured = nullptr;
        if (fluid_settings_dupstr(m_settings.get(), "synth.default-soundfont", &configured) == FLUID_OK
            && configured) {
            file = configured;
            fluid_free(configured);
        }
        if (file.isEmpty() || !QFile::exists(QFile::decodeName(file)))
            file = FallbackSoundFont;
    }
    // With dynamic loading no channel gets a preset yet, so nothing is read
    // before music needs it.
    m_soundFont = fluid_synth_sfload(m_synth.get(), file.constData(),
                                     m_sampleLoading == SampleLoading::Full ? 1 : 0);
    if (m_soundFont < 0)
        qCWarning(lcMusic, "no soundfont at %s: music stays silent", file.constData());
    return m_soundFont >= 0;
}

bool FluidEngine::startAudio()
{
    if (!m_synth)
        return false;
    std::unique_lock idle(m_idleLock);
    if (!m_keeper.joinable())
        m_keeper = std::thread(&FluidEngine::keepOutput, this);
    // Otherwise the first roll's music would wait for the stream.
    m_wake.wait_for(idle, FlowLimit, [this] { return m_triedOnce || m_closing; });
    return m_flowing;
}

bool FluidEngine::hasAudio() const
{
    std::lock_guard idle(m_idleLock);
    return m_flowing;
}

void FluidEngine::keepOutput()
{
    std::unique_lock idle(m_idleLock);
    while (!m_closing) {
        if (m_waiting) {
            startWaiting(idle);
            continue;
        }
        const auto now = Clock::now();
        if (m_output ? outputFailed(now) : (m_retryNow || now - m_lastTry >= RetryInterval)) {
            reopenOutput(idle);
            continue;
        }
        m_wake.wait_for(idle, KeeperPoll,
                        [this] { return m_closing || m_waiting || (m_retryNow && !m_output); });
    }
}

bool FluidEngine::outputFailed(Clock::time_point now) const
{
    if (!m_flowing)
        return now - m_lastTry > FlowLimit;
    // A sleeping callback is not called, and that says nothing.
    if (!m_awake)
        return false;
    const Clock::time_point lastCall{ Clock::duration(m_lastCall.load()) };
    return now - std::max(lastCall, m_awakeSince) > StallLimit;
}

// Called and returns with m_idleLock held; releases it while the output is
// deleted and opened, which may block.
void FluidEngine::reopenOutput(std::unique_lock<std::mutex> &idle)
{
    std::unique_ptr<AudioOutput> old = std::move(m_output);
    m_flowing = false;
    if (old) {
        qCDebug(lcMusic, "the audio output has failed; opening a new one");
        // Its thread may be asleep in the callback, which deleting it waits for.
        m_releasing = true;
        m_wake.notify_all();
        idle.unlock();
        old.reset();
        idle.lock();
        m_releasing = false;
    }
    m_callbacks = 0;
    m_retryNow = false;
    const bool pulseOnly = m_pulseServed;
    idle.unlock();

    std::unique_ptr<AudioOutput> opened;
    bool pulse = false;
    for (const char *name : { "pulseaudio", "alsa" }) {
        pulse = std::strcmp(name, "pulseaudio") == 0;
        if (!pulse && pulseOnly)
            break;
        opened = m_open(name, m_settings.get(), &FluidEngine::audioCallback, this);
        if (opened) {
            qCDebug(lcMusic, "audio output: %s", name);
            break;
        }
    }

    idle.lock();
    m_lastTry = Clock::now();
    if (opened) {
        m_output = std::move(opened);
        m_pulseServed = m_pulseServed || pulse;
        return;
    }
    if (!m_triedOnce)
        qCWarning(lcMusic, "no audio output: music stays silent until one can be opened");
    m_triedOnce = true;
    m_wake.notify_all();
}

void FluidEngine::play(const QByteArray &midi)
{
    if (!m_synth || midi.isEmpty())
        return;
    Music music{ midi, planChannels(midi) };
    cancelWaiting();
    std::unique_lock lock(m_renderLock);
    stopLocked();
    const bool loaded = std::all_of(music.plan.presets.begin(), music.plan.presets.end(),
                                    [this](const Preset &p) { return m_pinned.count(p) != 0; });
    if (loaded || !m_keeper.joinable()) {
        startLocked(music);
        return;
    }
    // Reading samples can take tens of milliseconds: the keeper does it and
    // then starts the music, which meanwhile counts as playing.
    lock.unlock();
    {
        std::lock_guard idle(m_idleLock);
        m_waiting = std::move(music);
    }
    m_wake.notify_all();
}

// Called with m_renderLock held.
void FluidEngine::startLocked(const Music &music)
{
    prepareChannels(music.plan);
    m_player.reset(new_fluid_player(m_synth.get()));
    if (!m_player)
        return;
    // Played once from the beginning: a fresh player, since seeking a used one
    // back to the start misbehaves in FluidSynth 2.3.
    fluid_player_set_loop(m_player.get(), 1);
    if (fluid_player_add_mem(m_player.get(), music.midi.constData(), size_t(music.midi.size())) != FLUID_OK
        || fluid_player_play(m_player.get()) != FLUID_OK) {
        m_player.reset();
        return;
    }
    setAwake(true);
}

// Called and returns with m_idleLock held.
void FluidEngine::startWaiting(std::unique_lock<std::mutex> &idle)
{
    Music music = std::move(*m_waiting);
    m_waiting.reset();
    m_loading = true;
    idle.unlock();
    for (const Preset &preset : music.plan.presets)
        fluid_synth_pin_preset(m_synth.get(), m_soundFont, preset.first, preset.second);
    {
        std::lock_guard lock(m_renderLock);
        idle.lock();
        // A stop or another play while the samples were read wins.
        const bool current = m_loading && !m_waiting;
        m_loading = false;
        idle.unlock();
        if (current)
            startLocked(music);
    }
    idle.lock();
}

void FluidEngine::stop()
{
    cancelWaiting();
    std::lock_guard lock(m_renderLock);
    stopLocked();
}

// Music whose samples the keeper is still to read, or reading, never
// starts: the latest play or stop wins.
void FluidEngine::cancelWaiting()
{
    std::lock_guard idle(m_idleLock);
    m_waiting.reset();
    m_loading = false;
}

void FluidEngine::stopLocked()
{
    if (!m_player)
        return;
    setAwake(false);
    fluid_player_stop(m_player.get());
    m_player.reset();
    // Cuts the voices without their release, so nothing rings on after a
    // stop; channel by channel, since in FluidSynth 2.3 the voices go on
    // sounding when all channels are asked at once (-1). The next play sets
    // up the channels afresh.
    for (int channel = 0; channel < MidiChannels; ++channel)
        fluid_synth_all_sounds_off(m_synth.get(), channel);
    // FluidSynth carries both out at its next render and fades the cut voices
    // over a few samples; rendering that now, unheard, keeps the remains of
    // this music out of the start of the next.
    constexpr int Frames = 256;
    float left[Frames], right[Frames];
    float *out[2] = { left, right };
    std::memset(left, 0, sizeof left);
    std::memset(right, 0, sizeof right);
    fluid_synth_process(m_synth.get(), Frames, 0, nullptr, 2, out);
}

// Which presets the file selects, in FluidSynth's own way of choosing one (a
// missing preset falls back as a program change would), and which channels
// play notes before any program change, which a reset gives the default
// preset.
FluidEngine::ChannelPlan FluidEngine::planChannels(const QByteArray &midi) const
{
    ChannelPlan plan;
    fluid_sfont_t *sfont = fluid_synth_get_sfont_by_id(m_synth.get(), m_soundFont);
    if (!sfont)
        return plan;
    const auto exists = [sfont](int bank, int program) {
        return fluid_sfont_get_preset(sfont, bank, program) != nullptr;
    };
    std::array<int, MidiChannels> banks{};
    std::array<bool, MidiChannels> programmed{};
    for (const MidiFile::ProgramEvent &event : MidiFile::programEvents(midi)) {
        const int channel = event.channel;
        const bool drums = channel == DrumChannel;
        switch (event.kind) {
        case MidiFile::ProgramEvent::BankSelect:
            if (!drums)
                banks[channel] = event.value;
            break;
        case MidiFile::ProgramEvent::ProgramChange: {
            programmed[channel] = true;
            const int bank = drums ? DrumBank : banks[channel];
            if (exists(bank, event.value))
                plan.presets.insert({ bank, event.value });
            else if (drums && exists(DrumBank, 0))
                plan.presets.insert({ DrumBank, 0 });
            else if (!drums && exists(0, event.value))
                plan.presets.insert({ 0, event.value });
            else if (!drums && exists(0, 0))
                plan.presets.insert({ 0, 0 });
            break;
        }
        case MidiFile::ProgramEvent::FirstNote:
            // Each track reports its own first note; any before the first
            // program change needs the default preset.
            if (!programmed[channel]) {
                plan.defaults[channel] = true;
                if (exists(drums ? DrumBank : 0, 0))
                    plan.presets.insert({ drums ? DrumBank : 0, 0 });
            }
            break;
        }
    }
    return plan;
}

// Pins the plan's presets (reading those not in memory yet), gives each
// channel the state a reset gives it, and lets go of the presets that
// earlier music used and this one does not. Called with m_renderLock held.
void FluidEngine::prepareChannels(const ChannelPlan &plan)
{
    if (m_soundFont < 0)
        return;
    for (const Preset &preset : plan.presets)
        fluid_synth_pin_preset(m_synth.get(), m_soundFont, preset.first, preset.second);
    for (int channel = 0; channel < MidiChannels; ++channel) {
        resetChannel(channel);
        if (plan.defaults[channel])
            fluid_synth_program_select(m_synth.get(), channel, m_soundFont,
                                       channel == DrumChannel ? DrumBank : 0, 0);
        else
            fluid_synth_unset_program(m_synth.get(), channel);
    }
    for (const Preset &preset : m_pinned) {
        if (!plan.presets.count(preset))
            fluid_synth_unpin_preset(m_synth.get(), m_soundFont, preset.first, preset.second);
    }
    m_pinned = plan.presets;
}

// What FluidSynth's system reset does to a channel's controllers, without
// its selecting the default preset on every channel.
void FluidEngine::resetChannel(int channel)
{
    fluid_synth_t *synth = m_synth.get();
    fluid_synth_cc(synth, channel, 121, 0); // reset all controllers
    for (const auto &[controller, value] : { std::pair{ 0, 0 }, { 32, 0 }, { 7, 100 }, { 39, 0 },
                                            { 10, 64 }, { 42, 0 }, { 8, 64 }, { 40, 0 } })
        fluid_synth_cc(synth, channel, controller, value);
    for (int controller = 70; controller <= 79; ++controller) // sound controllers
        fluid_synth_cc(synth, channel, controller, 64);
    for (int controller = 91; controller <= 95; ++controller) // effects depths
        fluid_synth_cc(synth, channel, controller, 0);
    fluid_synth_pitch_wheel_sens(synth, channel, 2);
}

bool FluidEngine::isPlaying() const
{
    {
        std::lock_guard idle(m_idleLock);
        if (m_waiting || m_loading)
            return true;
    }
    std::lock_guard lock(m_renderLock);
    return m_player && fluid_player_get_status(m_player.get()) == FLUID_PLAYER_PLAYING;
}

void FluidEngine::render(float *left, float *right, int frames)
{
    float *out[2] = { left, right };
    process(this, frames, 0, nullptr, 2, out);
}

int FluidEngine::sampleRate() const
{
    double rate = 44100.0;
    if (m_settings)
        fluid_settings_getnum(m_settings.get(), "synth.sample-rate", &rate);
    return int(rate);
}

void FluidEngine::setBlockObserver(BlockObserver observer)
{
    std::lock_guard lock(m_observerLock);
    m_observer = std::move(observer);
}

int FluidEngine::periodFrames() const
{
    int frames = 64;
    if (m_settings)
        fluid_settings_getint(m_settings.get(), "audio.period-size", &frames);
    return frames;
}

void FluidEngine::setAwake(bool awake)
{
    {
        std::lock_guard lock(m_idleLock);
        if (awake && !m_awake)
            m_awakeSince = Clock::now();
        m_awake = awake;
        // Music is wanted: an output that is missing is tried again now.
        m_retryNow = m_retryNow || (awake && !m_flowing);
    }
    if (awake)
        m_wake.notify_all();
}

int FluidEngine::audioCallback(void *data, int len, int nfx, float *fx[], int nout, float *out[])
{
    auto *self = static_cast<FluidEngine *>(data);
    const auto markCall = [self] { self->m_lastCall.store(Clock::now().time_since_epoch().count()); };
    const auto awake = [self] { return self->m_awake || self->m_closing || self->m_releasing; };
    markCall();
    bool sleeping = false;
    {
        std::lock_guard idle(self->m_idleLock);
        if (self->m_callbacks < 2) {
            // The first block has to go out before the output can rest: only
            // then does a new stream start flowing. Being called again means
            // it has.
            if (++self->m_callbacks == 2) {
                self->m_flowing = true;
                self->m_triedOnce = true;
                self->m_wake.notify_all();
            }
        } else {
            sleeping = !awake();
        }
    }
    if (sleeping) {
        // What the output holds drains and then the sound server plays
        // silence: the music has stopped from this block on.
        {
            std::lock_guard lock(self->m_observerLock);
            if (self->m_observer)
                self->m_observer(false);
        }
        std::unique_lock idle(self->m_idleLock);
        self->m_wake.wait(idle, awake);
        markCall();
    }
    return process(data, len, nfx, fx, nout, out);
}

int FluidEngine::process(void *data, int len, int nfx, float *fx[], int nout, float *out[])
{
    auto *self = static_cast<FluidEngine *>(data);
    const auto silence = [&] {
        for (int i = 0; i < nout; ++i)
            std::memset(out[i], 0, sizeof(float) * size_t(len));
        for (int i = 0; i < nfx; ++i)
            std::memset(fx[i], 0, sizeof(float) * size_t(len));
    };
    silence();

    // Never wait here: a block the window is changing the player during is
    // simply silent.
    std::unique_lock lock(self->m_renderLock, std::try_to_lock);
    if (!lock.owns_lock())
        return FLUID_OK;
    if (self->m_player) {
        fluid_synth_process(self->m_synth.get(), len, nfx, fx, nout, out);
        if (self->m_silent.load())
            silence();
    }
    std::lock_guard observing(self->m_observerLock);
    if (self->m_observer) {
        bool audible = false;
        for (int i = 0; i < nout && !audible; ++i)
            audible = std::any_of(out[i], out[i] + len, [](float v) { return v != 0.0f; });
        self->m_observer(audible);
    }
    return FLUID_OK;
}
