#include "FluidEngine.h"

#include "SystemOutput.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <sys/stat.h>

namespace {

// The MIDI controllers that a channel reset sets.
namespace Controller {
constexpr int BankSelect = 0, BankSelectFine = 32;
constexpr int Volume = 7, VolumeFine = 39;
constexpr int Pan = 10, PanFine = 42;
constexpr int Balance = 8, BalanceFine = 40;
constexpr int FirstSound = 70, LastSound = 79;              // sound controllers 1 to 10
constexpr int FirstEffectDepth = 91, LastEffectDepth = 95; // effects 1 to 5 depth
constexpr int ResetAll = 121;                               // reset all controllers
} // namespace Controller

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

// Once per process, before the first FluidSynth instance. Both libraries
// print to stderr by default. FluidSynth sets up every audio driver it was
// built with at each new_fluid_settings (SDL3's starts part of SDL, and says
// that SDL was not started); the engine plays through its own stream, and
// through FluidSynth's ALSA driver alone, so that is the one set up. Where
// FluidSynth has no ALSA driver, none is.
void setUpLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, fluidLog, nullptr);
        snd_lib_error_set_handler(alsaLog);
        const char *drivers[] = { "alsa", nullptr };
        if (fluid_audio_driver_register(drivers) != FLUID_OK) {
            const char *none[] = { nullptr };
            fluid_audio_driver_register(none);
        }
    });
}

constexpr const char *FallbackSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

std::unique_ptr<AudioOutput> openSystemOutput(const AudioFormat &format, AudioOutput::Render render, void *data)
{
    return std::make_unique<SystemOutput>(format, render, data);
}

} // namespace

FluidEngine::FluidEngine(OpenAudioOutput open)
    : m_open(open ? std::move(open) : openSystemOutput)
{
    setUpLibraries();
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
    // A preset's samples are read when it is pinned, and let go when it is
    // unpinned: nothing is read before the first music.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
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

FluidEngine::~FluidEngine()
{
    stop();
    m_output.reset();
}

bool FluidEngine::loadSoundFont()
{
    if (!m_synth || m_soundFont >= 0)
        return m_soundFont >= 0;
    QByteArray file;
    char *configured = nullptr;
    if (fluid_settings_dupstr(m_settings.get(), "synth.default-soundfont", &configured) == FLUID_OK
        && configured) {
        file = configured;
        fluid_free(configured);
    }
    if (file.isEmpty() || !QFile::exists(QFile::decodeName(file)))
        file = FallbackSoundFont;
    m_soundFontFile = file;
    if (!openSoundFont())
        qCWarning(lcMusic, "no soundfont at %s: music stays silent", file.constData());
    return m_soundFont >= 0;
}

std::optional<FluidEngine::FileStamp> FluidEngine::stamp(const QByteArray &file)
{
    struct stat st;
    if (::stat(file.constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{ st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec };
}

bool FluidEngine::soundFontUnchanged() const
{
    return stamp(m_soundFontFile) == m_soundFontStamp;
}

bool FluidEngine::openSoundFont()
{
    if (m_soundFont >= 0)
        return true;
    if (!m_synth || m_soundFontFile.isEmpty())
        return false;
    const std::optional<FileStamp> before = stamp(m_soundFontFile);
    if (!before)
        return false;
    // No channel gets a preset yet (no reset), so nothing is read before
    // music needs it.
    const int id = fluid_synth_sfload(m_synth.get(), m_soundFontFile.constData(), 0);
    if (id < 0)
        return false;
    if (stamp(m_soundFontFile) != before) {
        fluid_synth_sfunload(m_synth.get(), id, 0);
        return false;
    }
    m_soundFont = id;
    m_soundFontStamp = *before;
    return true;
}

void FluidEngine::closeSoundFont()
{
    if (m_soundFont < 0)
        return;
    std::lock_guard lock(m_renderLock);
    removePlayer();
    for (const Preset &preset : m_pinned)
        fluid_synth_unpin_preset(m_synth.get(), m_soundFont, preset.first, preset.second);
    m_pinned.clear();
    // The channels lose their presets, and no voice holds a sample since
    // the cut: FluidSynth deletes the soundfont at once.
    fluid_synth_sfunload(m_synth.get(), m_soundFont, 0);
    m_soundFont = -1;
    m_preparedMidi.clear();
}

bool FluidEngine::startAudio()
{
    if (!m_output && m_settings) {
        double rate = 44100.0;
        fluid_settings_getnum(m_settings.get(), "synth.sample-rate", &rate);
        m_output = m_open(AudioFormat{ int(rate), PeriodFrames }, &FluidEngine::render, this);
    }
    return m_output && m_output->open();
}

bool FluidEngine::exists(int bank, int program) const
{
    fluid_sfont_t *sfont = fluid_synth_get_sfont_by_id(m_synth.get(), m_soundFont);
    return sfont && fluid_sfont_get_preset(sfont, bank, program) != nullptr;
}

void FluidEngine::prepare(const Music &music)
{
    m_unreadyMidi = ready(music) ? QByteArray() : music.midi;
}

bool FluidEngine::ready(const Music &music)
{
    if (music.isEmpty())
        return false;
    if (m_soundFont >= 0 && m_preparedMidi == music.midi)
        return true;
    m_preparedMidi.clear();
    // Twice at most: a file replaced while its samples are read is loaded
    // and read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!openSoundFont())
            break;
        m_plan = PresetPlan::make(music.programs, [this](int bank, int program) { return exists(bank, program); });
        if (keepPinned(m_plan.presets)) {
            m_preparedMidi = music.midi;
            return true;
        }
        closeSoundFont();
    }
    qCWarning(lcMusic, "cannot read the soundfont %s: the music is silent", m_soundFontFile.constData());
    return false;
}

bool FluidEngine::keepPinned(const std::set<Preset> &wanted)
{
    bool read = false;
    for (const Preset &preset : wanted) {
        if (m_pinned.count(preset))
            continue;
        // Samples are read from where the soundfont said they are: in
        // another file they are not there.
        if (!read && !soundFontUnchanged())
            return false;
        read = true;
        if (fluid_synth_pin_preset(m_synth.get(), m_soundFont, preset.first, preset.second) != FLUID_OK)
            return false;
        m_pinned.insert(preset);
    }
    // A sample that FluidSynth could not read it leaves out, but says so
    // only in its log: a file changed meanwhile is read again.
    if (read && !soundFontUnchanged())
        return false;
    for (auto it = m_pinned.begin(); it != m_pinned.end();) {
        if (wanted.count(*it)) {
            ++it;
            continue;
        }
        // Fails only for a preset the soundfont lacks, and a pinned one is there.
        fluid_synth_unpin_preset(m_synth.get(), m_soundFont, it->first, it->second);
        it = m_pinned.erase(it);
    }
    return true;
}

void FluidEngine::play(const Music &music)
{
    // Music whose prepare() has just failed is not tried again, so that a
    // roll logs its silence once.
    const bool unready = !m_unreadyMidi.isEmpty() && m_unreadyMidi == music.midi;
    m_unreadyMidi.clear();
    if (unready || !ready(music)) {
        stop();
        return;
    }
    bool refused = false;
    {
        std::lock_guard lock(m_renderLock);
        removePlayer();
        for (int channel = 0; channel < PresetPlan::MidiChannels; ++channel) {
            resetChannel(channel);
            if (m_plan.defaults[channel])
                fluid_synth_program_select(m_synth.get(), channel, m_soundFont,
                                           channel == PresetPlan::DrumChannel ? PresetPlan::DrumBank : 0, 0);
            else
                fluid_synth_unset_program(m_synth.get(), channel);
        }
        // Played once from the beginning, by a fresh player (a used one is
        // not started again from its beginning reliably: docs/outside-programs.md, FluidSynth).
        // A player that FluidSynth refuses is let go at once, and then
        // nothing plays.
        m_player.reset(new_fluid_player(m_synth.get()));
        if (!m_player || fluid_player_add_mem(m_player.get(), music.midi.constData(), size_t(music.midi.size())) != FLUID_OK) {
            m_player.reset();
        } else {
            fluid_player_set_loop(m_player.get(), 1);
            if (fluid_player_play(m_player.get()) != FLUID_OK)
                m_player.reset();
        }
        refused = !m_player;
    }
    if (refused)
        qCWarning(lcMusic, "FluidSynth's player did not take the music: the music is silent");
    // The stream starts after the music is there, so that its first block
    // is the music's.
    if (m_output && !m_streaming)
        m_streaming = m_output->start();
}

void FluidEngine::stop()
{
    if (m_streaming)
        m_output->stop();
    m_streaming = false;
    std::lock_guard lock(m_renderLock);
    removePlayer();
}

void FluidEngine::removePlayer()
{
    if (!m_player)
        return;
    m_player.reset();
    cutVoices();
}

void FluidEngine::cutVoices()
{
    for (int channel = 0; channel < PresetPlan::MidiChannels; ++channel)
        fluid_synth_all_sounds_off(m_synth.get(), channel);
    float left[PeriodFrames], right[PeriodFrames];
    fluid_synth_write_float(m_synth.get(), PeriodFrames, left, 0, 1, right, 0, 1);
}

void FluidEngine::resetChannel(int channel)
{
    fluid_synth_t *synth = m_synth.get();
    fluid_synth_cc(synth, channel, Controller::ResetAll, 0);
    for (const auto &[controller, value] : { std::pair{ Controller::BankSelect, 0 }, { Controller::BankSelectFine, 0 },
                                            { Controller::Volume, 100 }, { Controller::VolumeFine, 0 },
                                            { Controller::Pan, 64 }, { Controller::PanFine, 0 },
                                            { Controller::Balance, 64 }, { Controller::BalanceFine, 0 } })
        fluid_synth_cc(synth, channel, controller, value);
    for (int controller = Controller::FirstSound; controller <= Controller::LastSound; ++controller)
        fluid_synth_cc(synth, channel, controller, 64);
    for (int controller = Controller::FirstEffectDepth; controller <= Controller::LastEffectDepth; ++controller)
        fluid_synth_cc(synth, channel, controller, 0);
    fluid_synth_pitch_wheel_sens(synth, channel, 2);
}

void FluidEngine::render(void *data, float *left, float *right, int stride, int frames)
{
    auto *self = static_cast<FluidEngine *>(data);
    std::lock_guard lock(self->m_renderLock);
    // Muted, the music goes on underneath: the player's clock is the
    // rendered samples.
    if (self->m_player)
        fluid_synth_write_float(self->m_synth.get(), frames, left, 0, stride, right, 0, stride);
    if (self->m_player && !self->m_silent.load())
        return;
    for (int i = 0; i < frames; ++i)
        left[i * stride] = right[i * stride] = 0.0f;
}
