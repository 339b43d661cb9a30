#pragma once

#include "AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

// A sound server for fake outputs: while it is down, outputs find none.
struct FakeServer
{
    std::atomic<bool> up{ true };
    std::atomic<int> streams{ 0 };      // streams started
    std::atomic<bool> streaming{ false }; // whether the latest output's stream runs
    std::atomic<int> blocks{ 0 };       // blocks rendered
    std::atomic<int> audibleBlocks{ 0 };
    std::atomic<pid_t> renderThread{ 0 }; // the latest output's thread
    // Called on the output's thread before and after every block, after
    // with whether it carries any sound; set before the output is made.
    std::function<void()> beforeBlock;
    std::function<void(bool audible)> onBlock;
};

// An output with a thread of its own for its whole life, as libpulse's
// mainloop thread is, that renders a block every millisecond while a stream
// runs.
class FakeOutput : public AudioOutput
{
public:
    FakeOutput(FakeServer &server, Render render, void *data)
        : m_server(server)
        , m_thread([this, render, data] {
            m_server.renderThread = pid_t(::gettid());
            std::vector<float> left(256), right(256);
            while (!m_ending) {
                {
                    std::lock_guard lock(m_lock);
                    if (m_streaming) {
                        if (m_server.beforeBlock)
                            m_server.beforeBlock();
                        render(data, left.data(), right.data(), 1, 256);
                        ++m_server.blocks;
                        const bool audible = std::any_of(left.begin(), left.end(), [](float v) { return v != 0.0f; });
                        m_server.audibleBlocks += audible;
                        if (m_server.onBlock)
                            m_server.onBlock(audible);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }

    ~FakeOutput() override
    {
        m_ending = true;
        m_thread.join();
    }

    bool open() override { return m_server.up; }
    bool start() override
    {
        std::lock_guard lock(m_lock);
        m_streaming = m_server.up.load();
        m_server.streams += m_streaming;
        m_server.streaming = m_streaming;
        return m_streaming;
    }
    void stop() override
    {
        std::lock_guard lock(m_lock);
        m_streaming = false;
        m_server.streaming = false;
    }

private:
    FakeServer &m_server;
    std::mutex m_lock;
    bool m_streaming = false; // m_lock
    std::atomic<bool> m_ending{ false };
    std::thread m_thread;
};

inline OpenAudioOutput fakeOpener(FakeServer &server)
{
    return [&server](const AudioFormat &, AudioOutput::Render render, void *data) -> std::unique_ptr<AudioOutput> {
        return std::make_unique<FakeOutput>(server, render, data);
    };
}

// An output without a thread: the test renders its blocks with pull(), on
// whichever thread it likes, as an audio thread would, whether or not the
// engine has started the stream, which streaming() tells.
class PulledOutput : public AudioOutput
{
public:
    PulledOutput(const AudioFormat &format, Render render, void *data)
        : m_render(render), m_data(data), m_sampleRate(format.sampleRate)
    {
    }

    bool open() override { return true; }
    bool start() override { m_streaming = true; return true; }
    void stop() override { m_streaming = false; }

    void pull(float *left, float *right, int frames) { m_render(m_data, left, right, 1, frames); }
    bool streaming() const { return m_streaming; }
    int sampleRate() const { return m_sampleRate; }

private:
    const Render m_render;
    void *const m_data;
    const int m_sampleRate;
    std::atomic<bool> m_streaming{ false };
};

// Makes a PulledOutput and says where through `made`.
inline OpenAudioOutput pulledOpener(PulledOutput *&made)
{
    return [&made](const AudioFormat &format, AudioOutput::Render render, void *data) -> std::unique_ptr<AudioOutput> {
        auto output = std::make_unique<PulledOutput>(format, render, data);
        made = output.get();
        return output;
    };
}
