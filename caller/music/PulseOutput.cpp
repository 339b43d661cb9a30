#include "PulseOutput.h"

#include "MusicLog.h"
#include "Version.h"

namespace {

constexpr int Channels = 2;
constexpr size_t FrameBytes = Channels * sizeof(float);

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

bool over(pa_context_state_t state)
{
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

bool over(pa_stream_state_t state)
{
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

struct timeval after(std::chrono::milliseconds delay)
{
    struct timeval when;
    pa_gettimeofday(&when);
    return *pa_timeval_add(&when, pa_usec_t(delay.count()) * PA_USEC_PER_MSEC);
}

} // namespace

PulseOutput::PulseOutput(Render render, void *data, int sampleRate, int blockFrames)
    : m_render(render)
    , m_data(data)
    , m_sampleRate(sampleRate)
    , m_blockFrames(blockFrames)
{
}

PulseOutput::~PulseOutput()
{
    if (!m_mainloop)
        return;
    {
        Locked lock(m_mainloop);
        closeStream();
        dropContext();
        if (m_timer)
            pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_timer);
        m_timer = nullptr;
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

bool PulseOutput::open()
{
    if (m_mainloop)
        return ready();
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
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_mainloop);
    const struct timeval limit = after(AnswerLimit);
    pa_time_event *limitEvent = api->time_new(api, &limit, &PulseOutput::answerLimitPassed, this);
    connect();
    while (!m_answered && !m_waitOver)
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(limitEvent);
    return ready();
}

bool PulseOutput::start()
{
    if (!m_mainloop)
        return false;
    Locked lock(m_mainloop);
    m_wanted = true;
    // A server that restarted a moment ago is looked for now, not at the
    // next retry.
    if (!m_context || over(pa_context_get_state(m_context))) {
        dropContext();
        connect();
    } else if (!m_stream && m_ready) {
        openStream();
    } else if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        play();
    }
    return true;
}

void PulseOutput::stop()
{
    if (!m_mainloop)
        return;
    Locked lock(m_mainloop);
    m_wanted = false;
    // Corked, the stream holds the sink no longer; flushed, it drops what
    // it holds, so the sink is silent at once and the next roll starts
    // with its own music.
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        pa_operation_unref(pa_stream_cork(m_stream, 1, nullptr, nullptr));
        pa_operation_unref(pa_stream_flush(m_stream, nullptr, nullptr));
    }
}

// Everything below runs with the mainloop's lock held.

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
        retryIn(RetryInterval);
        return;
    }
    pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
    // No autospawn: a server is the desktop's to start, and without one the
    // engine plays through ALSA.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        m_answered = true;
        pa_threaded_mainloop_signal(m_mainloop, 0);
        retryIn(RetryInterval);
    }
}

void PulseOutput::dropContext()
{
    if (!m_context)
        return;
    closeStream();
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_ready = false;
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
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::streamWrite, this);
    const uint32_t block = uint32_t(m_blockFrames) * FrameBytes;
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = BlocksBuffered * block;
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = block;
    attributes.fragsize = uint32_t(-1);
    // The latency asked for is the whole way to the speaker, so that the
    // server does not add a long sink buffer behind ours. Corked until
    // music plays.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        qCWarning(lcMusic, "the sound server refused a stream: %s", pa_strerror(pa_context_errno(m_context)));
        closeStream();
    }
}

void PulseOutput::closeStream()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseOutput::retryIn(std::chrono::milliseconds delay)
{
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_mainloop);
    const struct timeval when = after(delay);
    if (m_timer)
        api->time_restart(m_timer, &when);
    else
        m_timer = api->time_new(api, &when, &PulseOutput::timerFired, this);
}

// What failed is let go here rather than in its own callback; then the
// context is connected again, or the wanted stream opened again.
void PulseOutput::fix()
{
    if (m_stream && over(pa_stream_get_state(m_stream)))
        closeStream();
    if (m_context && over(pa_context_get_state(m_context)))
        dropContext();
    if (!m_context)
        connect();
    else if (!m_stream && m_ready)
        openStream();
}

// Fills the stream with music and uncorks it, so that it starts with music
// and not with silence written while it waited.
void PulseOutput::play()
{
    write(m_stream, pa_stream_writable_size(m_stream));
    pa_operation_unref(pa_stream_cork(m_stream, 0, nullptr, nullptr));
}

void PulseOutput::contextState(pa_context *context, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        if (!self->m_served)
            qCDebug(lcMusic, "audio output: %s", pa_context_get_server(context));
        else
            qCDebug(lcMusic, "the sound server is back");
        self->m_ready = true;
        self->m_served = true;
        self->m_answered = true;
        pa_threaded_mainloop_signal(self->m_mainloop, 0);
        if (!self->m_stream)
            self->openStream();
    } else if (over(state)) {
        const bool wasReady = self->m_ready.exchange(false);
        if (wasReady)
            qCDebug(lcMusic, "the sound server went away: %s", pa_strerror(pa_context_errno(context)));
        self->m_answered = true;
        pa_threaded_mainloop_signal(self->m_mainloop, 0);
        // A server that just went away may already be back (a restart);
        // one that was not there is looked for again later.
        self->retryIn(wasReady ? std::chrono::milliseconds(0) : RetryInterval);
    }
}

void PulseOutput::streamState(pa_stream *stream, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && self->m_wanted)
        self->play();
    if (!over(state))
        return;
    // The context's own failure is handled there.
    if (!over(pa_context_get_state(self->m_context))) {
        qCDebug(lcMusic, "the sound server ended the stream: %s", pa_strerror(pa_context_errno(self->m_context)));
        self->retryIn(RetryInterval);
    }
}

void PulseOutput::streamWrite(pa_stream *stream, size_t bytes, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    // A corked stream is filled when it is uncorked.
    if (self->m_wanted)
        self->write(stream, bytes);
}

void PulseOutput::write(pa_stream *stream, size_t bytes)
{
    while (bytes >= FrameBytes) {
        void *buffer = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
            return;
        const int frames = int(size / FrameBytes);
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        auto *samples = static_cast<float *>(buffer);
        m_render(m_data, samples, samples + 1, Channels, frames);
        if (pa_stream_write(stream, buffer, size_t(frames) * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= size_t(frames) * FrameBytes;
    }
}

void PulseOutput::timerFired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
{
    static_cast<PulseOutput *>(data)->fix();
}

void PulseOutput::answerLimitPassed(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
{
    auto *self = static_cast<PulseOutput *>(data);
    self->m_waitOver = true;
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}
