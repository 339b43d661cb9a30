#pragma once

#include <fluidsynth.h>

#include <functional>
#include <memory>

// An audio output whose stream runs from start() to stop(): meanwhile the
// output's thread calls the render function block after block, and stop()
// silences the stream at once and leaves nothing running (a corked stream, a
// closed device), so that the sound server can let its sink sleep.
// open(), start() and stop() are called on one thread (the music thread),
// ready() on any.
class AudioOutput
{
public:
    // Fills `frames` frames: left[i * stride] and right[i * stride].
    using Render = void (*)(void *data, float *left, float *right, int stride, int frames);

    virtual ~AudioOutput() = default;
    // Looks for the sound server (or the sound card), waiting a moment for
    // its answer; true when music can be heard.
    virtual bool open() = 0;
    // Starts a stream that renders until stop(); false when none can be
    // started now. A stream that fails is opened again by the output itself.
    virtual bool start() = 0;
    // Stops the stream at once, dropping what it holds; the render
    // function is not called once this returns.
    virtual void stop() = 0;
    // Whether music can be heard now.
    virtual bool ready() const = 0;
};

// Makes the output through which `render(data, ...)` plays.
using OpenAudioOutput = std::function<std::unique_ptr<AudioOutput>(
    fluid_settings_t *settings, AudioOutput::Render render, void *data)>;
