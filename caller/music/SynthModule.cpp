// The synthesizer module: FluidSynth behind the SynthEngine interface, loaded
// by the music player once the window is up. Built with hidden visibility, it
// exports this one symbol.
#include "FluidEngine.h"
#include "Version.h"

namespace {

SynthEngine *create()
{
    return new FluidEngine;
}

constexpr SynthModule Module{ TAMAKORO_SYNTH_ABI, create };

} // namespace

extern "C" Q_DECL_EXPORT const SynthModule *TAMAKORO_SYNTH_MODULE_ENTRY()
{
    return &Module;
}
