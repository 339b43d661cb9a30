#pragma once

#include "AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

// A sound server for fake outputs: while it is down, outputs find none.
struct FakeServer
{
    std::atomic<bool> up{ true };
    std::atomic<int> streams{ 0 };      // streams opened
    std::atomic<int> blocks{ 0 };       // blocks rendered
    std::atomic<int> audibleBlocks{ 0 };
    std::atomic<pid_t> renderThread{ 0 }; // the latest output's thread
};

// An output with a thread of its own for its whole life, as libpulse's
// mainloop thread is, that renders a block every millisecond while a stream
// is open.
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
                        render(data, left.data(), right.data(), 1, 256);
                        ++m_server.blocks;
                        if (std::any_of(left.begin(), left.end(), [](float v) { return v != 0.0f; }))
                            ++m_server.audibleBlocks;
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
        return m_streaming;
    }
    void stop() override
    {
        std::lock_guard lock(m_lock);
        m_streaming = false;
    }
    bool ready() const override { return m_server.up; }

private:
    FakeServer &m_server;
    std::mutex m_lock;
    bool m_streaming = false; // m_lock
    std::atomic<bool> m_ending{ false };
    std::thread m_thread;
};

inline OpenAudioOutput fakeOpener(FakeServer &server)
{
    return [&server](fluid_settings_t *, AudioOutput::Render render, void *data) -> std::unique_ptr<AudioOutput> {
        return std::make_unique<FakeOutput>(server, render, data);
    };
}
