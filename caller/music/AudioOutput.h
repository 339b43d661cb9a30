#pragma once

#include <fluidsynth.h>

#include <functional>
#include <memory>

// An audio output: a thread of its own that calls a render function block
// after block until the output is deleted, or until it fails (its sound
// server went away, its card was unplugged), after which it calls no more.
// Deleting it waits for its thread.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
};

// Opens an output through the named driver ("pulseaudio", "alsa") that
// renders with `render(data, ...)`; null when none can be opened. Opening can
// block for seconds, so it is only ever called away from the window.
using OpenAudioOutput = std::function<std::unique_ptr<AudioOutput>(
    const char *driver, fluid_settings_t *settings, fluid_audio_func_t render, void *data)>;
