#pragma once

#include "FluidEngine.h"

#include <atomic>
#include <memory>

// What a player asked of its engine, kept by the test so that it outlives
// the player and its music thread.
struct EngineCalls
{
    std::atomic<int> plays{ 0 };
    std::atomic<int> stops{ 0 };
    std::atomic<qsizetype> lastPlayedSize{ 0 }; // the file of the latest play
};

// A FluidEngine that counts what the player's music thread asks of it.
class CountingEngine : public SynthEngine
{
public:
    CountingEngine(std::unique_ptr<FluidEngine> engine, EngineCalls &calls)
        : m_engine(std::move(engine)), m_calls(calls) {}

    bool loadSoundFont(const QString &path) override { return m_engine->loadSoundFont(path); }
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
    void setSilent(bool silent) override { m_engine->setSilent(silent); }
    SynthProbe *probe() override { return m_engine.get(); }

private:
    std::unique_ptr<FluidEngine> m_engine;
    EngineCalls &m_calls;
};
