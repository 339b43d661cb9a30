/*
 * Plays through a FluidSynth driver that exists only from start() to stop(), while the settings,
 * made once, serve each later start.
 */
#include "AlsaOutput.h"

#include <cstring>

AlsaOutput::AlsaOutput(const AudioFormat &format, Render render, void *data)
    : m_format(format)
    , m_render(render)
    , m_data(data)
{
}

bool AlsaOutput::start()
{
    if (!m_settings) {
        m_settings.reset(new_fluid_settings());
        // The pointer is still null here, so the next start() tries again.
        if (!m_settings)
            return false;
        fluid_settings_setstr(m_settings.get(), "audio.driver", "alsa");
        fluid_settings_setnum(m_settings.get(), "synth.sample-rate", m_format.sampleRate);
        fluid_settings_setint(m_settings.get(), "audio.period-size", m_format.blockFrames);
    }
    m_driver.reset(new_fluid_audio_driver2(m_settings.get(), &AlsaOutput::wants, this));
    return m_driver != nullptr;
}

void AlsaOutput::stop()
{
    // Closing the device waits for the driver's thread.
    m_driver.reset();
}

int AlsaOutput::wants(void *data, int len, int nfx, float *fx[], int nout, float *out[])
{
    auto *self = static_cast<AlsaOutput *>(data);
    for (int i = 0; i < nfx; ++i)
        std::memset(fx[i], 0, sizeof(float) * size_t(len));
    // The render function fills the first stereo pair alone: with four outputs, out[2] and out[3]
    // are silenced here.
    for (int i = 2; i < nout; ++i)
        std::memset(out[i], 0, sizeof(float) * size_t(len));
    // Left and right are separate buffers, so consecutive frames lie one float apart: stride 1.
    if (nout >= 2)
        self->m_render(self->m_data, out[0], out[1], 1, len);
    return FLUID_OK;
}
