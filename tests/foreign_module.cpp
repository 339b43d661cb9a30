// A synthesizer module as another build of Tamakoro would make it: the same
// entry, another interface. The program must refuse it.
#include "SynthEngine.h"

namespace {

SynthEngine *create()
{
    qFatal("the program used a synthesizer module from another build");
}

constexpr SynthModule Module{ "0.1+another-build", create };

} // namespace

extern "C" Q_DECL_EXPORT const SynthModule *TAMAKORO_SYNTH_MODULE_ENTRY()
{
    return &Module;
}
