#include "FluidEngine.h"

#include "MusicLog.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <algorithm>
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

FluidEngine::FluidEngine(OpenAudioOutput open)
    : m_open(std::move(open))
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
    m_synth.reset(new_fluid_synth(m_settings.get()));
}

FluidEngine::~FluidEngine()
{
    // The player goes while the output cannot render it; then the keeper
    // stops, and the output last, while everything its callback uses is
    // still here. Closing keeps the callback from sleeping, so deleting the
    // output does not wait for a keep-alive.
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
    if (!m_synth || m_soundFontLoaded)
        return m_soundFontLoaded;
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
    m_soundFontLoaded = fluid_synth_sfload(m_synth.get(), file.constData(), 1) != FLUID_FAILED;
    if (!m_soundFontLoaded)
        qCWarning(lcMusic, "no soundfont at %s: music stays silent", file.constData());
    return m_soundFontLoaded;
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
        const auto now = Clock::now();
        if (m_output ? outputFailed(now) : (m_retryNow || now - m_lastTry >= RetryInterval)) {
            reopenOutput(idle);
            continue;
        }
        m_wake.wait_for(idle, KeepAlive, [this] { return m_closing || (m_retryNow && !m_output); });
    }
}

bool FluidEngine::outputFailed(Clock::time_point now) const
{
    if (!m_flowing)
        return now - m_openedAt > FlowLimit;
    return now - Clock::time_point(Clock::duration(m_lastCall.load())) > StallLimit;
}

// Called and returns with m_idleLock held; releases it while the output is
// deleted and opened, which may block.
void FluidEngine::reopenOutput(std::unique_lock<std::mutex> &idle)
{
    std::unique_ptr<AudioOutput> old = std::move(m_output);
    m_flowing = false;
    if (old) {
        qCDebug(lcMusic, "the audio output has failed; opening a new one");
        idle.unlock();
        old.reset();
        idle.lock();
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
    m_lastTry = m_openedAt = Clock::now();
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
    std::lock_guard lock(m_renderLock);
    stopLocked();
    m_player.reset(new_fluid_player(m_synth.get()));
    if (!m_player)
        return;
    // Played once from the beginning: a fresh player, since seeking a used one
    // back to the start misbehaves in FluidSynth 2.3.
    fluid_player_set_loop(m_player.get(), 1);
    if (fluid_player_add_mem(m_player.get(), midi.constData(), size_t(midi.size())) != FLUID_OK
        || fluid_player_play(m_player.get()) != FLUID_OK) {
        m_player.reset();
        return;
    }
    setAwake(true);
}

void FluidEngine::stop()
{
    std::lock_guard lock(m_renderLock);
    stopLocked();
}

void FluidEngine::stopLocked()
{
    if (!m_player)
        return;
    setAwake(false);
    fluid_player_stop(m_player.get());
    m_player.reset();
    // Resets programs and controllers for the next music, then cuts the
    // voices without their release, so nothing rings on after a stop. In this
    // order and channel by channel: in FluidSynth 2.3 the voices go on
    // sounding when all channels are asked at once (-1) and when the reset
    // comes after the cut.
    fluid_synth_system_reset(m_synth.get());
    for (int channel = 0; channel < fluid_synth_count_midi_channels(m_synth.get()); ++channel)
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

bool FluidEngine::isPlaying() const
{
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
    const auto awake = [self] { return self->m_awake || self->m_closing; };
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
        // silence: the music has stopped from this block on. The block of
        // silence after a keep-alive goes out too, so a sound server that
        // went away shows by the output failing.
        {
            std::lock_guard lock(self->m_observerLock);
            if (self->m_observer)
                self->m_observer(false);
        }
        std::unique_lock idle(self->m_idleLock);
        self->m_wake.wait_for(idle, KeepAlive, awake);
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
