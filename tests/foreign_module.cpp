// A synthesizer module as another build of Tamakoro would make it: the same
// interface's name, another build of it. The program must refuse it without
// running any of its code, not even its static initializers.
#include "SynthEngine.h"

namespace {

const bool Loaded = [] {
    qFatal("the program loaded a synthesizer module from another build");
    return true;
}();

} // namespace

class ForeignModule : public QObject, public SynthFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.github.tamakoro.SynthEngine/0.1+another-build")
    Q_INTERFACES(SynthFactory)

public:
    std::unique_ptr<SynthEngine> create() const override
    {
        qFatal("the program used a synthesizer module from another build");
    }
};

#include "foreign_module.moc"
