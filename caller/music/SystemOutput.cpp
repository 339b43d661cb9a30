#include "SystemOutput.h"

#include "MusicLog.h"

SystemOutput::SystemOutput(fluid_settings_t *settings, Render render, void *data, int sampleRate, int blockFrames)
    : m_pulse(render, data, sampleRate, blockFrames)
    , m_alsa(settings, render, data)
{
}

bool SystemOutput::open()
{
    if (m_pulse.open())
        return true;
    if (m_alsa.open()) {
        qCDebug(lcMusic, "no sound server: audio output through ALSA");
        return true;
    }
    qCWarning(lcMusic, "no audio output (no sound server, no ALSA device): music stays silent until a sound server starts");
    m_warned = true;
    return false;
}

bool SystemOutput::start()
{
    stop();
    // A server that has served once is waited for when it goes away, since
    // ALSA's default device would most likely lead to that same server.
    m_playing = m_pulse.served() ? static_cast<AudioOutput *>(&m_pulse) : &m_alsa;
    const bool started = m_playing->start();
    if (!started && !m_warned)
        qCWarning(lcMusic, "no audio output: music stays silent until a sound server starts");
    m_warned = m_warned || !started;
    return started;
}

void SystemOutput::stop()
{
    if (m_playing)
        m_playing->stop();
    m_playing = nullptr;
}

bool SystemOutput::ready() const
{
    return m_pulse.ready() || (!m_pulse.served() && m_alsa.ready());
}
