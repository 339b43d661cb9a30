#pragma once

#include "FakeOutput.h"
#include "FluidEngine.h"
#include "SynthEngine.h"

#include <atomic>
#include <memory>

// What a player asked of its engine, kept by the test so that it outlives
// the player and its music thread.
struct EngineCalls
{
    std::atomic<int> plays{ 0 };
    std::atomic<int> stops{ 0 };
    std::atomic<qsizetype> lastPlayedSize{ 0 }; // the file of the latest play
    std::atomic<bool> silent{ false };          // the latest setSilent()
};

// An engine that counts what the player's music thread asks of the engine
// it wraps, at the boundary the synthesizer module exports.
class CountingEngine : public SynthEngine
{
public:
    CountingEngine(std::unique_ptr<SynthEngine> engine, EngineCalls &calls)
        : m_engine(std::move(engine)), m_calls(calls) {}

    bool loadSoundFont() override { return m_engine->loadSoundFont(); }
    bool startAudio() override { return m_engine->startAudio(); }
    void prepare(const Music &music) override { m_engine->prepare(music); }
    void play(const Music &music) override
    {
        m_engine->play(music);
        m_calls.lastPlayedSize = music.midi.size();
        ++m_calls.plays;
    }
    void stop() override
    {
        m_engine->stop();
        ++m_calls.stops;
    }
    void setSilent(bool silent) override
    {
        m_engine->setSilent(silent);
        m_calls.silent = silent;
    }

private:
    std::unique_ptr<SynthEngine> m_engine;
    EngineCalls &m_calls;
};

// An engine with the system's soundfont on a fake output of `server`,
// counted in `calls`.
inline std::unique_ptr<SynthEngine> countedEngineOn(FakeServer &server, EngineCalls &calls)
{
    auto engine = std::make_unique<FluidEngine>(fakeOpener(server));
    if (!engine->loadSoundFont() || !engine->startAudio())
        qFatal("no soundfont or no fake output");
    return std::make_unique<CountingEngine>(std::move(engine), calls);
}
