#pragma once

#include <fluidsynth.h>

#include <functional>
#include <memory>

// An audio output that holds a stream only while music plays: start() opens
// one, whose thread then calls the render function block after block, and
// stop() closes it, so that an idle program holds nothing open and the sound
// server can let its sink sleep. open(), start() and stop() are called on
// one thread (the music thread), ready() on any.
class AudioOutput
{
public:
    // Fills `frames` frames: left[i * stride] and right[i * stride].
    using Render = void (*)(void *data, float *left, float *right, int stride, int frames);

    virtual ~AudioOutput() = default;
    // Looks for the sound server (or the sound card), waiting a moment for
    // its answer; true when music can be heard.
    virtual bool open() = 0;
    // Opens a stream that renders until stop(); false when none can be
    // opened now. A stream that fails is opened again by the output itself.
    virtual bool start() = 0;
    // Closes the stream at once, dropping what it holds; the render
    // function is not called once this returns.
    virtual void stop() = 0;
    // Whether music can be heard now.
    virtual bool ready() const = 0;
};

// Makes the output through which `render(data, ...)` plays.
using OpenAudioOutput = std::function<std::unique_ptr<AudioOutput>(
    fluid_settings_t *settings, AudioOutput::Render render, void *data)>;
