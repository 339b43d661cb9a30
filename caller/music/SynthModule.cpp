// The synthesizer module: FluidSynth behind the SynthEngine interface, loaded
// by the music player once the window is up.
#include "FluidEngine.h"

extern "C" Q_DECL_EXPORT SynthEngine *tamakoro_create_synth_engine()
{
    return new FluidEngine;
}
