#pragma once

#include "AudioOutput.h"

#include <atomic>
#include <memory>

// FluidSynth's own ALSA driver, for a machine without a sound server: the
// device is opened at start() and closed at stop(). The driver's thread
// calls the render function; stop() waits for it.
class AlsaOutput : public AudioOutput
{
public:
    AlsaOutput(fluid_settings_t *settings, Render render, void *data);
    ~AlsaOutput() override = default;

    // Opens the device once and closes it again, to learn whether there is one.
    bool open() override;
    bool start() override;
    void stop() override { m_driver.reset(); }
    bool ready() const override { return m_present.load(); }

private:
    static int callback(void *data, int len, int nfx, float *fx[], int nout, float *out[]);

    struct Deleter { void operator()(fluid_audio_driver_t *p) const { delete_fluid_audio_driver(p); } };

    fluid_settings_t *const m_settings;
    const Render m_render;
    void *const m_data;
    std::atomic<bool> m_present{ false };
    std::unique_ptr<fluid_audio_driver_t, Deleter> m_driver;
};
