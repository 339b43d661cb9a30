#include "PulseOutput.h"

#include "SynthEngine.h"
#include "Version.h"

#include <algorithm>

// The output's states, and what moves it from one to the next. Every change
// goes through enter(), with the mainloop's lock held, which does what the
// new state needs and nothing else does.
//
//   Closed         before open() and once the destructor ran: no context.
//   Connecting     a new context connects to the server.
//                    context ready -> OpeningStream
//                    context failed, or none could be made -> Unreachable
//   OpeningStream  connected: our stream connects, corked and empty.
//                    stream ready -> Playing if wanted, else Corked
//   Corked         the stream is corked and empty, so the sink may sleep.
//                    start() -> Playing
//   Playing        the stream is filled with music and uncorked, and every
//                  write request renders.
//                    stop() -> Corked
//   Unreachable    no context: the server is gone, refused us, or ended our
//                  stream. While the stream is wanted, and for LookAfterLoss
//                  after a connection was lost, the retry timer runs: at
//                  once when a stream that was up went away (the server may
//                  be restarting), after RetryInterval otherwise; else
//                  nothing runs.
//                    timer, or start() -> Connecting
//
// In every connected state (OpeningStream to Playing) the context's failure,
// a stream that cannot be made and the server's ending our stream all lead to
// Unreachable. "Wanted" is m_wanted: set by start() once a server has
// answered, cleared by stop(), whatever the state; a stream that becomes
// ready plays only if it is set.

namespace {

using State = PulseOutput::State;

constexpr int Channels = 2;
constexpr size_t FrameBytes = Channels * sizeof(float);

bool connected(State state)
{
    return state == State::OpeningStream || state == State::Corked || state == State::Playing;
}

// The mainloop's lock for a scope.
class Locked
{
public:
    explicit Locked(pa_threaded_mainloop *mainloop) : m_mainloop(mainloop) { pa_threaded_mainloop_lock(mainloop); }
    ~Locked() { pa_threaded_mainloop_unlock(m_mainloop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
};

struct timeval after(std::chrono::milliseconds delay)
{
    struct timeval when;
    pa_gettimeofday(&when);
    return *pa_timeval_add(&when, pa_usec_t(delay.count()) * PA_USEC_PER_MSEC);
}

} // namespace

void PulseOutput::enter(State next)
{
    const State previous = m_state;
    m_state = next;
    // awaitAnswer() waits for the connection and its stream to succeed or
    // fail.
    if (previous == State::Connecting || previous == State::OpeningStream)
        pa_threaded_mainloop_signal(m_mainloop, 0);
    if (next != State::Unreachable)
        stopRetrying();
    switch (next) {
    case State::Closed:
        dropContext();
        break;
    case State::Connecting:
        connect();
        break;
    case State::OpeningStream:
        if (m_served)
            qCDebug(lcMusic, "the sound server is back");
        else
            qCDebug(lcMusic, "audio output: %s", pa_context_get_server(m_context));
        m_served = true;
        openStream();
        break;
    case State::Corked:
        // Corked, the stream holds the sink no longer; flushed, it drops
        // what it holds, so the sink is silent at once and the next roll
        // starts with its own music. A new stream is both already.
        if (previous == State::Playing) {
            pa_operation_unref(pa_stream_cork(m_stream, 1, nullptr, nullptr));
            pa_operation_unref(pa_stream_flush(m_stream, nullptr, nullptr));
        }
        break;
    case State::Playing:
        fillAndUncork();
        break;
    case State::Unreachable:
        dropContext();
        if (connected(previous))
            m_lookUntil = std::chrono::steady_clock::now() + LookAfterLoss;
        if (keepLooking())
            retryIn(previous == State::Corked || previous == State::Playing ? std::chrono::milliseconds(0)
                                                                            : RetryInterval);
        else
            stopRetrying();
        break;
    }
}

PulseOutput::PulseOutput(const AudioFormat &format, Render render, void *data)
    : m_render(render)
    , m_data(data)
    , m_sampleRate(format.sampleRate)
    , m_blockFrames(format.blockFrames)
{
}

PulseOutput::~PulseOutput()
{
    if (!m_mainloop)
        return;
    {
        Locked lock(m_mainloop);
        enter(State::Closed);
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

bool PulseOutput::open()
{
    if (m_mainloop) {
        Locked lock(m_mainloop);
        return connected(m_state);
    }
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        return false;
    pa_threaded_mainloop_set_name(m_mainloop, "tamakoro-pulse");
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
        return false;
    }
    Locked lock(m_mainloop);
    enter(State::Connecting);
    // The stream too, which a server can take tens of milliseconds to open:
    // a roll that came meanwhile would wait for it.
    awaitAnswer();
    return connected(m_state);
}

bool PulseOutput::start()
{
    if (!m_mainloop)
        return false;
    Locked lock(m_mainloop);
    // While no server has answered yet, one is looked for now; one that has
    // answered before is waited for when it goes away.
    if (!m_served) {
        if (m_state == State::Unreachable)
            enter(State::Connecting);
        awaitAnswer();
    }
    if (!m_served)
        return false;
    m_wanted = true;
    if (m_state == State::Unreachable)
        enter(State::Connecting);
    else if (m_state == State::Corked)
        enter(State::Playing);
    return true;
}

void PulseOutput::stop()
{
    if (!m_mainloop)
        return;
    Locked lock(m_mainloop);
    m_wanted = false;
    if (!keepLooking())
        stopRetrying();
    if (m_state == State::Playing)
        enter(State::Corked);
}

void PulseOutput::awaitAnswer()
{
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_mainloop);
    const struct timeval limit = after(AnswerLimit);
    m_answerTimeUp = false;
    pa_time_event *limitEvent = api->time_new(api, &limit, &PulseOutput::answerTimeUp, this);
    while ((m_state == State::Connecting || m_state == State::OpeningStream) && !m_answerTimeUp)
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(limitEvent);
}

void PulseOutput::connect()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tamakoro");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, TAMAKORO_APP_ID);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, TAMAKORO_APP_ID);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_VERSION, TAMAKORO_VERSION);
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), "Tamakoro", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        enter(State::Unreachable);
        return;
    }
    pa_context_set_state_callback(m_context, &PulseOutput::contextChanged, this);
    // No autospawn: a server is the desktop's to start, and without one the
    // music plays through ALSA.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        enter(State::Unreachable);
}

void PulseOutput::dropContext()
{
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
}

void PulseOutput::openStream()
{
    const pa_sample_spec format{ PA_SAMPLE_FLOAT32NE, uint32_t(m_sampleRate), Channels };
    pa_proplist *properties = pa_proplist_new();
    // A game's own sound: desktop policies that pause or duck music and
    // video players (for a call, say) leave a game's roll alone.
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "Background music");
    m_stream = pa_stream_new_with_proplist(m_context, "Background music", &format, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_stream) {
        enter(State::Unreachable);
        return;
    }
    pa_stream_set_state_callback(m_stream, &PulseOutput::streamChanged, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::streamWants, this);
    // With the latency adjusted, both servers give the sink half of what is
    // left of the target length after two requests, (tlength - 2 minreq) / 2,
    // and keep the rest in the stream, where a stop's flush drops it: so the
    // sink gets LatencyBlocks, and write requests come every LatencyBlocks.
    const uint32_t latency = uint32_t(LatencyBlocks * m_blockFrames) * FrameBytes;
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = 4 * latency;
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = latency;
    attributes.fragsize = uint32_t(-1);
    // Corked until music plays.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        qCWarning(lcMusic, "the sound server refused a stream: %s", pa_strerror(pa_context_errno(m_context)));
        enter(State::Unreachable);
    }
}

void PulseOutput::retryIn(std::chrono::milliseconds delay)
{
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_mainloop);
    const struct timeval when = after(delay);
    if (m_retry)
        api->time_restart(m_retry, &when);
    else
        m_retry = api->time_new(api, &when, &PulseOutput::retryTimeUp, this);
}

bool PulseOutput::keepLooking() const
{
    return m_wanted || std::chrono::steady_clock::now() < m_lookUntil;
}

void PulseOutput::stopRetrying()
{
    if (m_retry)
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_retry);
    m_retry = nullptr;
}

// Fills the stream with music before it is uncorked, so that it starts with
// music and not with silence written while it waited.
void PulseOutput::fillAndUncork()
{
    write(pa_stream_writable_size(m_stream));
    pa_operation_unref(pa_stream_cork(m_stream, 0, nullptr, nullptr));
}

// Writes `bytes`, in whole frames, and no more: libpulse may offer a buffer
// larger or smaller than asked, and (size_t)-1 is how pa_stream_writable_size
// says that the stream failed, which its state callback then tells.
void PulseOutput::write(size_t bytes)
{
    if (bytes == size_t(-1))
        return;
    while (bytes >= FrameBytes) {
        void *buffer = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(m_stream, &buffer, &size) < 0 || !buffer)
            return;
        const size_t frames = std::min(size, bytes) / FrameBytes;
        if (frames == 0) {
            pa_stream_cancel_write(m_stream);
            return;
        }
        auto *samples = static_cast<float *>(buffer);
        m_render(m_data, samples, samples + 1, Channels, int(frames));
        if (pa_stream_write(m_stream, buffer, frames * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= frames * FrameBytes;
    }
}

// The mainloop's callbacks tell enter() where the state goes.

void PulseOutput::contextChanged(pa_context *context, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->enter(State::OpeningStream);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        if (connected(self->m_state))
            qCDebug(lcMusic, "the sound server went away: %s", pa_strerror(pa_context_errno(context)));
        self->enter(State::Unreachable);
        break;
    default:
        break;
    }
}

void PulseOutput::streamChanged(pa_stream *stream, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        self->enter(self->m_wanted ? State::Playing : State::Corked);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // A stream ends with its context too; the context's own change says
        // where the state goes then.
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(self->m_context))) {
            qCDebug(lcMusic, "the sound server ended the stream: %s", pa_strerror(pa_context_errno(self->m_context)));
            self->enter(State::Unreachable);
        }
        break;
    default:
        break;
    }
}

void PulseOutput::streamWants(pa_stream *, size_t bytes, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    // A corked stream is filled when it is uncorked.
    if (self->m_state == State::Playing)
        self->write(bytes);
}

void PulseOutput::retryTimeUp(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    if (self->m_state == State::Unreachable && self->keepLooking())
        self->enter(State::Connecting);
    else
        self->stopRetrying();
}

void PulseOutput::answerTimeUp(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    self->m_answerTimeUp = true;
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}
