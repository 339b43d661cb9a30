#pragma once

#include "AudioOutput.h"
#include "PinnedPresets.h"
#include "PresetPlan.h"
#include "SynthEngine.h"
#include "Synthesizer.h"

#include <QByteArray>

#include <memory>
#include <optional>

// The FluidSynth engine: a synthesizer (Synthesizer), the presets its music
// keeps in memory (PinnedPresets, planned by PresetPlan) and an audio output
// whose stream runs from play() to stop() (by default SystemOutput:
// PulseAudio or PipeWire, else ALSA).
//
// Threads: the engine has none of its own. Its methods run on the player's
// music thread, one at a time (see SynthEngine); the output's thread renders
// through Synthesizer::render(), under the synthesizer's one lock. Lock
// order: libpulse's mainloop lock, which it holds around its callbacks,
// then the synthesizer's (FluidSynth's ALSA driver holds no lock of ours);
// the engine never holds the synthesizer's lock while it starts or stops
// the output. PinnedPresets and the music's plan are the music thread's
// alone.
class FluidEngine : public SynthEngine, public SynthProbe
{
public:
    using SampleLoading = Synthesizer::SampleLoading;

    explicit FluidEngine(SampleLoading loading = SampleLoading::Dynamic);
    // Plays through the output `open` makes, in place of the system's.
    explicit FluidEngine(OpenAudioOutput open, SampleLoading loading = SampleLoading::Dynamic);
    ~FluidEngine() override;

    FluidEngine(const FluidEngine &) = delete;
    FluidEngine &operator=(const FluidEngine &) = delete;

    bool loadSoundFont(const QString &path = {}) override;
    bool startAudio() override;
    void prepare(const Music &music) override;
    void play(const Music &music) override;
    void stop() override;
    void setSilent(bool silent) override { m_synth.setSilent(silent); }
    SynthProbe *probe() override { return this; }

    bool isPlaying() const override { return m_synth.isPlaying(); }
    bool isSilent() const override { return m_synth.isSilent(); }
    bool hasAudio() const override { return m_output && m_output->ready(); }
    void setBlockObserver(BlockObserver observer) override { m_synth.setObserver(std::move(observer)); }
    int sampleRate() const override { return m_synth.sampleRate(); }
    int periodFrames() const override { return m_synth.periodFrames(); }
    void render(float *left, float *right, int frames) override { m_synth.render(left, right, 1, frames); }
    std::set<Preset> pinnedPresets() const override { return m_pinned.presets(); }

private:
    static void renderOutput(void *data, float *left, float *right, int stride, int frames);

    const OpenAudioOutput m_open;
    Synthesizer m_synth;
    PinnedPresets m_pinned;
    // The music last prepared and its plan.
    QByteArray m_preparedMidi;
    PresetPlan m_plan;
    bool m_streaming = false;
    // Last: its thread renders m_synth.
    std::unique_ptr<AudioOutput> m_output;
};
