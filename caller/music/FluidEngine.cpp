#include "FluidEngine.h"

#include "MusicLog.h"
#include "SystemOutput.h"

namespace {

std::unique_ptr<AudioOutput> openSystemOutput(fluid_settings_t *settings, AudioOutput::Render render, void *data)
{
    int frames = 256;
    double rate = 44100.0;
    fluid_settings_getint(settings, "audio.period-size", &frames);
    fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    return std::make_unique<SystemOutput>(settings, render, data, int(rate), frames);
}

} // namespace

FluidEngine::FluidEngine(SampleLoading loading)
    : FluidEngine(openSystemOutput, loading)
{
}

FluidEngine::FluidEngine(OpenAudioOutput open, SampleLoading loading)
    : m_open(std::move(open))
    , m_synth(loading)
    , m_pinned([this](const Preset &p) { return m_synth.pin(p); }, [this](const Preset &p) { m_synth.unpin(p); })
{
}

FluidEngine::~FluidEngine()
{
    stop();
    m_output.reset();
}

bool FluidEngine::loadSoundFont(const QString &path)
{
    return m_synth.loadSoundFont(path);
}

bool FluidEngine::startAudio()
{
    if (!m_output && m_synth.settings())
        m_output = m_open(m_synth.settings(), &FluidEngine::renderOutput, this);
    return m_output && m_output->open();
}

void FluidEngine::prepare(const Music &music)
{
    if (!m_synth.hasSoundFont() || music.isEmpty())
        return;
    if (!m_preparedMidi.isEmpty() && m_preparedMidi == music.midi)
        return;
    m_plan = PresetPlan::make(music.programs, [this](int bank, int program) { return m_synth.exists(bank, program); });
    // Samples that could not be read are tried again at the next play.
    m_preparedMidi = m_pinned.keepExactly(m_plan.presets) ? music.midi : QByteArray();
}

void FluidEngine::play(const Music &music)
{
    if (!m_synth.hasSoundFont() || music.isEmpty())
        return;
    prepare(music);
    m_synth.start(music.midi, m_plan);
    // The stream is uncorked after the music is there, so that its first
    // block is the music's.
    if (m_output && !m_streaming)
        m_streaming = m_output->start();
}

void FluidEngine::stop()
{
    const bool streamed = m_streaming;
    if (m_streaming)
        m_output->stop();
    m_streaming = false;
    m_synth.stop();
    if (streamed)
        m_synth.observeSilence();
}

void FluidEngine::renderOutput(void *data, float *left, float *right, int stride, int frames)
{
    static_cast<FluidEngine *>(data)->m_synth.render(left, right, stride, frames);
}
