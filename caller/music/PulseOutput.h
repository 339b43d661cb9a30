#pragma once

#include "AudioOutput.h"

#include <pulse/pulseaudio.h>

#include <chrono>

// The sound server's stream: our own stream on a PulseAudio server, or
// PipeWire's, which speaks the same protocol. The context (our connection,
// named after the program) and one stream on it are kept while the server is
// there; the stream plays between start() and stop() and is corked and
// flushed otherwise, so that the server can let its sink sleep while a roll
// still starts within a round trip (a server can take tens of milliseconds
// to open a stream).
//
// What happens when is one state machine, m_state, whose states and
// transitions are listed at the top of PulseOutput.cpp. Whatever is lost, the
// connection or only the stream, the output drops the connection and looks
// for the server again: at once when a stream that was up went away, then
// every RetryInterval, while the stream is wanted (between start() and
// stop()) and for LookAfterLoss after a lost connection, in which a
// restarting server is back, so that the next roll finds its stream open.
// Otherwise it does not look: an idle program without a server makes no
// attempt and no wake-up, and each roll looks for the server at once.
//
// Threads: libpulse's mainloop thread runs every callback: the state of the
// context and the stream, the timers, and the stream's write requests, which
// render on it. The music thread calls open(), start(), stop() and the
// destructor. One lock, the mainloop's own, guards the context, the stream,
// the timers, m_wanted, m_served and every change of m_state; the callbacks
// run with it held, and the music thread takes it. The render function takes
// the synthesizer's lock under it: that is the lock order, and no caller may
// hold the synthesizer's lock here.
class PulseOutput : public AudioOutput
{
public:
    PulseOutput(const AudioFormat &format, Render render, void *data);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    bool open() override;
    // Plays on the server while one is connected, or once one has been;
    // otherwise looks for one, waiting a moment for its answer. False when
    // no server has ever answered.
    bool start() override;
    void stop() override;

    // How long open(), and start() while no server has ever answered, wait
    // for the server to connect and open our stream.
    static constexpr std::chrono::milliseconds AnswerLimit{ 2000 };
    static constexpr std::chrono::milliseconds RetryInterval{ 1000 };
    static constexpr std::chrono::seconds LookAfterLoss{ 10 };
    // The latency that the stream asks of the sink, in blocks: 23 ms at
    // 44.1 kHz, which keeps the sink from waking more often than for an
    // ordinary player (how it was chosen: docs/measurements.md, the stream's latency).
    static constexpr int LatencyBlocks = 4;

    enum class State { Closed, Connecting, OpeningStream, Corked, Playing, Unreachable };

private:
    // Every function below runs with the mainloop's lock held: libpulse
    // holds it around its callbacks, and the public functions take it.
    void enter(State next);
    void connect();
    void openStream();
    void dropContext();
    void retryIn(std::chrono::milliseconds delay);
    void stopRetrying();
    // Whether Unreachable retries: the stream is wanted, or a connection
    // was lost a moment ago.
    bool keepLooking() const;
    // Waits, at most AnswerLimit, until the server has answered.
    void awaitAnswer();
    void fillAndUncork();
    void write(size_t bytes);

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
    pa_time_event *m_retry = nullptr;
    bool m_wanted = false;       // between start() and stop(), on the server
    bool m_served = false;       // a server has been connected
    std::chrono::steady_clock::time_point m_lookUntil; // LookAfterLoss after a loss
    bool m_answerTimeUp = false; // awaitAnswer() waited long enough
    State m_state = State::Closed;

    // Stopped by the destructor before anything above goes.
    pa_threaded_mainloop *m_mainloop = nullptr;
};
