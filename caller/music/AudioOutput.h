#pragma once

#include <functional>
#include <memory>

// The format the synthesizer renders in: its sample rate, and the frames of
// one of its blocks.
struct AudioFormat
{
    int sampleRate;
    int blockFrames;
};

// An audio output whose stream runs from start() to stop(): meanwhile the
// output's thread calls the render function block after block, and stop()
// silences the stream at once and leaves nothing running (a corked stream, a
// closed device), so that the sound server can let its sink sleep.
// open(), start() and stop() are called on one thread (the music thread).
class AudioOutput
{
public:
    // Fills `frames` frames: left[i * stride] and right[i * stride].
    using Render = void (*)(void *data, float *left, float *right, int stride, int frames);

    virtual ~AudioOutput() = default;
    // Looks for what it plays on (the sound server), waiting a moment for
    // its answer, so that the first start() need not; true when it answered.
    virtual bool open() = 0;
    // Starts the stream. True when it renders now, or will once the sound
    // server it plays on is back (the output looks for it by itself while
    // the stream is wanted); false when nothing can play this stream, and
    // then nothing renders until the next start().
    virtual bool start() = 0;
    // Stops the stream at once, dropping what it holds; the render
    // function is not called once this returns.
    virtual void stop() = 0;
};

// Makes the output through which `render(data, ...)` plays, in the
// synthesizer's format.
using OpenAudioOutput =
    std::function<std::unique_ptr<AudioOutput>(const AudioFormat &format, AudioOutput::Render render, void *data)>;
