#pragma once

#include "AudioOutput.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>

// Our own stream on a PulseAudio server, or PipeWire's, which speaks the
// same protocol. The context (our connection, named after the program) and
// one stream on it are kept while the server is there; the stream plays
// between start() and stop() and is corked and flushed otherwise, so that
// the server can let its sink sleep while a roll still starts within a
// round trip (opening a stream takes PipeWire tens of milliseconds).
//
// What happens when is one state machine, m_state, whose states and
// transitions are listed at the top of PulseOutput.cpp. A server that goes
// away is known at once from the context's state; the output then connects
// again at once, and every RetryInterval while there is no server, and a
// stream is opened as soon as the context is ready.
//
// Threads: libpulse's mainloop thread runs every callback: the state of the
// context and the stream, the retry timer, and the stream's write requests,
// which render on it. The music thread calls open(), start(), stop() and the
// destructor. One lock, the mainloop's own, guards the context, the stream,
// the timer and m_wanted, and every change of m_state; the callbacks run
// with it held, and the music thread takes it. The render function takes the
// synthesizer's lock under it: that is the lock order, and no caller may hold
// the synthesizer's lock here. m_state and m_served are atomic so that
// ready() and served() can read them without the lock.
class PulseOutput : public AudioOutput
{
public:
    PulseOutput(Render render, void *data, int sampleRate, int blockFrames);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    bool open() override;
    bool start() override;
    void stop() override;
    bool ready() const override;
    // Whether a server has ever been connected.
    bool served() const { return m_served.load(); }

    // How long open() waits for the server to connect and open our stream.
    static constexpr std::chrono::milliseconds AnswerLimit{ 2000 };
    static constexpr std::chrono::milliseconds RetryInterval{ 1000 };
    // The latency that the stream asks of the sink, in blocks: 23 ms at
    // 44.1 kHz. PipeWire runs it as its default quantum (1024 frames at
    // 48 kHz), so that our stream does not make its graph cycle more often
    // than for any other player, and PulseAudio's sink wakes as seldom. A
    // sound card then starts and stops the music within two such periods on
    // PipeWire, and sooner on PulseAudio, which rewinds the card's buffer
    // for a new stream and for a flush.
    static constexpr int LatencyBlocks = 4;

    enum class State { Closed, Connecting, Unreachable, OpeningStream, StreamLost, Corked, Playing };

private:
    // Every function below runs with the mainloop's lock held: libpulse
    // holds it around its callbacks, and the public functions take it.
    void enter(State next);
    void connect();
    void openStream();
    void closeStream();
    void dropContext();
    void retryIn(std::chrono::milliseconds delay);
    void fillAndUncork();
    void write(pa_stream *stream, size_t bytes);

    static void contextChanged(pa_context *context, void *self);
    static void streamChanged(pa_stream *stream, void *self);
    static void streamWants(pa_stream *stream, size_t bytes, void *self);
    static void retryTimeUp(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void answerTimeUp(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);

    const Render m_render;
    void *const m_data;
    const int m_sampleRate;
    const int m_blockFrames;

    // Under the mainloop's lock.
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_timer = nullptr;
    bool m_wanted = false;      // between start() and stop()
    bool m_answerTimeUp = false; // open() waited long enough
    // Changed under the mainloop's lock, read anywhere.
    std::atomic<State> m_state{ State::Closed };
    std::atomic<bool> m_served{ false };

    // Stopped by the destructor before anything above goes.
    pa_threaded_mainloop *m_mainloop = nullptr;
};
