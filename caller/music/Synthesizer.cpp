#include "Synthesizer.h"

#include "MusicLog.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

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

constexpr const char *FallbackSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

} // namespace

Synthesizer::Synthesizer(SampleLoading loading)
    : m_loading(loading)
{
    routeLibraryLogs();
    m_settings.reset(new_fluid_settings());
    if (!m_settings)
        return;
    fluid_settings_t *settings = m_settings.get();
    // The player's clock follows the rendered samples, so it only moves
    // while a stream renders.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    // Blocks of 5.8 ms: a quarter of the wake-ups of FluidSynth's default,
    // so half the CPU, and still far below what a person hears as late.
    fluid_settings_setint(settings, "audio.period-size", PeriodFrames);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", loading == SampleLoading::Dynamic ? 1 : 0);
    // A jingle needs few voices, and each costs memory.
    fluid_settings_setint(settings, "synth.polyphony", Polyphony);
    // The player would reset the synthesizer at the end of a file, on the
    // audio thread, selecting (and so reading) the default presets there.
    fluid_settings_setint(settings, "player.reset-synth", 0);
    // The music is played dry, as it always was here: the effects would
    // cost CPU, and their tails would ring into the next roll.
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    m_synth.reset(new_fluid_synth(settings));
}

Synthesizer::~Synthesizer()
{
    // The player refers to the synthesizer.
    m_player.reset();
}

bool Synthesizer::loadSoundFont(const QString &path)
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
    m_soundFont = fluid_synth_sfload(m_synth.get(), file.constData(), m_loading == SampleLoading::Full ? 1 : 0);
    if (m_soundFont < 0)
        qCWarning(lcMusic, "no soundfont at %s: music stays silent", file.constData());
    return m_soundFont >= 0;
}

bool Synthesizer::exists(int bank, int program) const
{
    fluid_sfont_t *sfont = m_synth ? fluid_synth_get_sfont_by_id(m_synth.get(), m_soundFont) : nullptr;
    return sfont && fluid_sfont_get_preset(sfont, bank, program) != nullptr;
}

void Synthesizer::pin(const Preset &preset)
{
    fluid_synth_pin_preset(m_synth.get(), m_soundFont, preset.first, preset.second);
}

void Synthesizer::unpin(const Preset &preset)
{
    fluid_synth_unpin_preset(m_synth.get(), m_soundFont, preset.first, preset.second);
}

void Synthesizer::start(const QByteArray &midi, const PresetPlan &plan)
{
    if (!m_synth || m_soundFont < 0)
        return;
    std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(m_synth.get()));
    // Played once from the beginning: a fresh player, since seeking a used
    // one back to the start misbehaves in FluidSynth 2.3.
    if (!player || fluid_player_add_mem(player.get(), midi.constData(), size_t(midi.size())) != FLUID_OK)
        return;
    fluid_player_set_loop(player.get(), 1);
    std::lock_guard lock(m_renderLock);
    if (m_player)
        cutVoices();
    m_player.reset();
    for (int channel = 0; channel < PresetPlan::MidiChannels; ++channel) {
        resetChannel(channel);
        if (plan.defaults[channel])
            fluid_synth_program_select(m_synth.get(), channel, m_soundFont,
                                       channel == PresetPlan::DrumChannel ? PresetPlan::DrumBank : 0, 0);
        else
            fluid_synth_unset_program(m_synth.get(), channel);
    }
    if (fluid_player_play(player.get()) == FLUID_OK)
        m_player = std::move(player);
}

void Synthesizer::stop()
{
    std::lock_guard lock(m_renderLock);
    if (!m_player)
        return;
    fluid_player_stop(m_player.get());
    m_player.reset();
    cutVoices();
}

// Cuts the voices without their release, so nothing rings on after a stop;
// channel by channel, since in FluidSynth 2.3 the voices go on sounding when
// all channels are asked at once (-1). FluidSynth carries this out at its
// next render and fades the cut voices over a few samples; rendering that
// now, unheard, keeps the remains of this music out of the next. Called on
// the music thread with m_renderLock held.
void Synthesizer::cutVoices()
{
    for (int channel = 0; channel < PresetPlan::MidiChannels; ++channel)
        fluid_synth_all_sounds_off(m_synth.get(), channel);
    float left[PeriodFrames], right[PeriodFrames];
    fluid_synth_write_float(m_synth.get(), PeriodFrames, left, 0, 1, right, 0, 1);
}

// What FluidSynth's system reset does to a channel's controllers, without
// its selecting the default preset on every channel.
void Synthesizer::resetChannel(int channel)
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

bool Synthesizer::isPlaying() const
{
    std::lock_guard lock(m_renderLock);
    return m_player && fluid_player_get_status(m_player.get()) == FLUID_PLAYER_PLAYING;
}

void Synthesizer::setObserver(SynthProbe::BlockObserver observer)
{
    std::lock_guard lock(m_renderLock);
    m_observer = std::move(observer);
}

void Synthesizer::observeSilence()
{
    std::lock_guard lock(m_renderLock);
    if (m_observer)
        m_observer(false);
}

void Synthesizer::render(float *left, float *right, int stride, int frames)
{
    const auto silence = [&] {
        for (int i = 0; i < frames; ++i)
            left[i * stride] = right[i * stride] = 0.0f;
    };
    std::lock_guard lock(m_renderLock);
    if (m_player) {
        fluid_synth_write_float(m_synth.get(), frames, left, 0, stride, right, 0, stride);
        if (m_silent.load())
            silence();
    } else {
        silence();
    }
    if (m_observer) {
        bool audible = false;
        for (int i = 0; i < frames && !audible; ++i)
            audible = left[i * stride] != 0.0f || right[i * stride] != 0.0f;
        m_observer(audible);
    }
}

int Synthesizer::sampleRate() const
{
    double rate = 44100.0;
    if (m_settings)
        fluid_settings_getnum(m_settings.get(), "synth.sample-rate", &rate);
    return int(rate);
}

int Synthesizer::periodFrames() const
{
    return PeriodFrames;
}
