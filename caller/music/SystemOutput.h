#pragma once

#include "AlsaOutput.h"
#include "AudioOutput.h"
#include "PulseOutput.h"

// The system's audio output: the sound server (PulseAudio, or PipeWire
// through its PulseAudio protocol) once one has been connected, ALSA
// directly while none ever has. Only one of them holds a stream at a time.
// Used on the music thread; see PulseOutput and AlsaOutput for their own.
class SystemOutput : public AudioOutput
{
public:
    SystemOutput(fluid_settings_t *settings, Render render, void *data, int sampleRate, int blockFrames);

    bool open() override;
    bool start() override;
    void stop() override;
    bool ready() const override;

private:
    PulseOutput m_pulse;
    AlsaOutput m_alsa;
    AudioOutput *m_playing = nullptr;
    bool m_warned = false;
};
