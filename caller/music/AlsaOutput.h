#pragma once

#include "AudioOutput.h"

#include <fluidsynth.h>

#include <memory>

// FluidSynth's ALSA driver on ALSA's default device, for a machine where no
// sound server has ever answered: the device is opened at start() and
// closed at stop(), so that nothing holds it while no music plays.
//
// Threads: the music thread calls start(), stop() and the destructor. The
// driver, made and deleted there, renders on a thread of its own, which
// deleting it waits for; it holds no lock of ours.
class AlsaOutput : public AudioOutput
{
public:
    AlsaOutput(const AudioFormat &format, Render render, void *data);

    // Nothing to look for: ALSA's device is opened at each start().
    bool open() override { return true; }
    bool start() override;
    void stop() override;

private:
    struct SettingsDeleter { void operator()(fluid_settings_t *p) const { delete_fluid_settings(p); } };
    struct DriverDeleter { void operator()(fluid_audio_driver_t *p) const { delete_fluid_audio_driver(p); } };

    static int wants(void *self, int len, int nfx, float *fx[], int nout, float *out[]);

    const AudioFormat m_format;
    const Render m_render;
    void *const m_data;
    // The driver's settings, made at the first start().
    std::unique_ptr<fluid_settings_t, SettingsDeleter> m_settings;
    // Last: its thread renders through everything above.
    std::unique_ptr<fluid_audio_driver_t, DriverDeleter> m_driver;
};
