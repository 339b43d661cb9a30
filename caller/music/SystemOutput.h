#pragma once

#include "AlsaOutput.h"
#include "PulseOutput.h"

// The system's audio output: the sound server's stream (PulseOutput), and
// ALSA's default device (AlsaOutput) at each start while no server has ever
// answered.
//
// Threads: the music thread calls everything here; the two outputs say what
// their own threads do and which locks they take. This class adds no thread
// and no lock.
class SystemOutput : public AudioOutput
{
public:
    SystemOutput(const AudioFormat &format, Render render, void *data);

    bool open() override;
    bool start() override;
    void stop() override;

private:
    PulseOutput m_server;
    // After m_server, so that it goes first: ALSA's device closes before
    // the server's connection.
    AlsaOutput m_alsa;
    bool m_warned = false; // that nothing can play was told
};
