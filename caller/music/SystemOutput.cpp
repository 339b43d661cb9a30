#include "SystemOutput.h"

#include "SynthEngine.h"

SystemOutput::SystemOutput(const AudioFormat &format, Render render, void *data)
    : m_server(format, render, data)
    , m_alsa(format, render, data)
{
}

bool SystemOutput::open()
{
    if (m_server.open())
        return true;
    qCDebug(lcMusic, "no sound server: each roll looks for one, and plays through ALSA while none has answered");
    return false;
}

bool SystemOutput::start()
{
    // A server that has answered once is waited for when it goes away:
    // ALSA's default device would most likely lead to that same server.
    if (m_server.start() || m_alsa.start())
        return true;
    if (!m_warned)
        qCWarning(lcMusic, "no audio output (no sound server, no ALSA device): music stays silent until a sound server starts");
    m_warned = true;
    return false;
}

void SystemOutput::stop()
{
    m_alsa.stop();
    m_server.stop();
}
