/*
 * Plays through a FluidSynth driver whose lifetime is the stream's: start() creates it, stop()
 * destroys it, and in between its thread pulls sound through callback().
 */
#include "AlsaOutput.h"

#include <cstring>

AlsaOutput::AlsaOutput(fluid_settings_t *settings, Render render, void *data)
    : m_settings(settings)
    , m_render(render)
    , m_data(data)
{
}

bool AlsaOutput::open()
{
    const bool found = start();
    stop();
    return found;
}

bool AlsaOutput::start()
{
    if (!m_driver) {
        fluid_settings_setstr(m_settings, "audio.driver", "alsa");
        m_driver.reset(new_fluid_audio_driver2(m_settings, &AlsaOutput::callback, this));
    }
    // Stays set after stop(), so ready() reports whether the last start() got a device.
    m_present = m_driver != nullptr;
    return m_present;
}

int AlsaOutput::callback(void *data, int len, int nfx, float *fx[], int nout, float *out[])
{
    auto *self = static_cast<AlsaOutput *>(data);
    // The render function fills only the first output pair, so the other buffers are silenced
    // here.
    for (int i = 0; i < nfx; ++i)
        std::memset(fx[i], 0, sizeof(float) * size_t(len));
    for (int i = 2; i < nout; ++i)
        std::memset(out[i], 0, sizeof(float) * size_t(len));
    if (nout >= 2)
        self->m_render(self->m_data, out[0], out[1], 1, len);
    return FLUID_OK;
}
