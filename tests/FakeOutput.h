#pragma once

#include "AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

// A sound server for fake outputs: it can be down (opens fail), go away
// (the outputs opened on it fail and stop calling back), or hang opens until
// it is let go.
struct FakeServer
{
    std::atomic<bool> up{ true };
    std::atomic<bool> hangOpens{ false };
    std::atomic<int> generation{ 0 }; // outputs of an older one have failed
    std::atomic<int> opens{ 0 };      // attempts, successful or not
    std::atomic<int> audibleBlocks{ 0 };
    std::atomic<pid_t> renderThread{ 0 }; // the latest output's thread

    void goAway()
    {
        up = false;
        ++generation;
    }
};

// Calls the engine's callback from a thread of its own, block after block,
// as an audio driver does, until deleted or until its server goes away.
class FakeOutput : public AudioOutput
{
public:
    FakeOutput(FakeServer &server, fluid_audio_func_t render, void *data)
        : m_thread([this, &server, render, data, generation = server.generation.load()] {
            server.renderThread = pid_t(::gettid());
            std::vector<float> left(256), right(256);
            float *out[2] = { left.data(), right.data() };
            while (!m_stop && server.generation == generation) {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
                render(data, 256, 0, nullptr, 2, out);
                if (std::any_of(left.begin(), left.end(), [](float v) { return v != 0.0f; }))
                    ++server.audibleBlocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }

    ~FakeOutput() override
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{ false };
    std::thread m_thread;
};

inline OpenAudioOutput fakeOpener(FakeServer &server)
{
    return [&server](const char *, fluid_settings_t *, fluid_audio_func_t render,
                     void *data) -> std::unique_ptr<AudioOutput> {
        ++server.opens;
        while (server.hangOpens)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!server.up)
            return nullptr;
        return std::make_unique<FakeOutput>(server, render, data);
    };
}
