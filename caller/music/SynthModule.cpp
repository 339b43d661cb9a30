// The synthesizer module: FluidSynth behind the SynthEngine interface, loaded
// by the music player once the window is up.
#include "FluidEngine.h"

class SynthModule : public QObject, public FactoryOf<SynthEngine, FluidEngine>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TAMAKORO_SYNTH_IID)
    Q_INTERFACES(SynthFactory)
};

#include "SynthModule.moc"
