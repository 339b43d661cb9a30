/*
 * Stands in for five library functions, noting what passes through and handing each call on with
 * its arguments intact, except that a state callback is swapped for the tap's own, which then
 * calls the program's. What the functions see goes into atomics that the getters read without a
 * lock; the callback map alone needs the mutex. A measurement starts with reset(), then the
 * action, then a wait for firstSound() or corked() to leave 0.
 */
#include "AudioTap.h"

#include <fluidsynth.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <dlfcn.h>

namespace {

std::atomic<bool> ready{ false };
std::atomic<long long> sounded{ 0 }, silenced{ 0 };
std::atomic<int> frames{ 0 }, rate{ 0 };

// The stream state callbacks the program set, which the tap's own calls on.
std::mutex lock;
std::map<pa_stream *, std::pair<pa_stream_notify_cb_t, void *>> stateCallbacks; // lock

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

void mark(std::atomic<long long> &when)
{
    // Only a 0 is replaced, so the first event since reset() keeps its time: marks at 500 and 900
    // leave 500.
    long long none = 0;
    when.compare_exchange_strong(none, now());
}

// The library's own function: the module loaded the library, which the bench
// does not link, so it is looked up there.
template<typename Function>
Function real(const char *library, const char *name)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the tap never
    // loads a copy itself.
    void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    void *function = handle ? dlsym(handle, name) : nullptr;
    if (!function) {
        std::printf("error %s has no %s\n", library, name);
        std::exit(1);
    }
    return reinterpret_cast<Function>(function);
}

// The static makes each wrapper look its function up once, on its first call, when the library is
// already loaded.
#define REAL_PULSE(name) static const auto real_##name = real<decltype(&name)>("libpulse.so.0", #name)

void stateChanged(pa_stream *stream, void *)
{
    REAL_PULSE(pa_stream_get_state);
    ready = real_pa_stream_get_state(stream) == PA_STREAM_READY;
    std::pair<pa_stream_notify_cb_t, void *> theirs;
    {
        // The pair is copied out and the lock dropped before the call below: a callback that sets
        // or clears the state callback comes back for this mutex, which is not recursive.
        std::lock_guard guard(lock);
        theirs = stateCallbacks[stream];
    }
    if (theirs.first)
        theirs.first(stream, theirs.second);
}

} // namespace

namespace AudioTap {

bool streamReady() { return ready; }
long long firstSound() { return sounded; }
long long corked() { return silenced; }
int periodFrames() { return frames; }
int sampleRate() { return rate; }

void reset()
{
    sounded = 0;
    silenced = 0;
}

} // namespace AudioTap

extern "C" {

__attribute__((visibility("default"))) int fluid_settings_setint(fluid_settings_t *settings, const char *name, int value)
{
    static const auto own = real<decltype(&fluid_settings_setint)>("libfluidsynth.so.3", "fluid_settings_setint");
    if (std::strcmp(name, "audio.period-size") == 0)
        frames = value;
    return own(settings, name, value);
}

__attribute__((visibility("default"))) pa_stream *pa_stream_new_with_proplist(pa_context *context, const char *name,
                                                                              const pa_sample_spec *format,
                                                                              const pa_channel_map *map, pa_proplist *properties)
{
    REAL_PULSE(pa_stream_new_with_proplist);
    rate = int(format->rate);
    return real_pa_stream_new_with_proplist(context, name, format, map, properties);
}

__attribute__((visibility("default"))) void pa_stream_set_state_callback(pa_stream *stream, pa_stream_notify_cb_t callback,
                                                                        void *data)
{
    REAL_PULSE(pa_stream_set_state_callback);
    {
        std::lock_guard guard(lock);
        stateCallbacks[stream] = { callback, data };
    }
    // Without a callback no later state change is seen, so a ready left true would go stale.
    if (!callback)
        ready = false;
    real_pa_stream_set_state_callback(stream, callback ? &stateChanged : nullptr, nullptr);
}

__attribute__((visibility("default"))) int pa_stream_write(pa_stream *stream, const void *data, size_t bytes,
                                                           pa_free_cb_t free, int64_t offset, pa_seek_mode_t seek)
{
    REAL_PULSE(pa_stream_write);
    const auto *samples = static_cast<const float *>(data);
    // A block of zeros alone marks nothing; the scan stops at the first other sample.
    for (size_t i = 0; i < bytes / sizeof(float); ++i) {
        if (samples[i] != 0.0f) {
            // Marked before the real write, so time spent inside that call is not counted.
            mark(sounded);
            break;
        }
    }
    return real_pa_stream_write(stream, data, bytes, free, offset, seek);
}

__attribute__((visibility("default"))) pa_operation *pa_stream_cork(pa_stream *stream, int cork,
                                                                   pa_stream_success_cb_t done, void *data)
{
    REAL_PULSE(pa_stream_cork);
    // A cork of 0 resumes the stream and is passed on unmarked.
    if (cork)
        mark(silenced);
    return real_pa_stream_cork(stream, cork, done, data);
}

} // extern "C"
