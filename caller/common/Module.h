#pragma once

#include <QObject>
#include <QString>

#include <memory>

// A module of the program is a Qt plugin whose root object makes the one
// thing the module holds (the synthesizer, the voice): a Factory of it,
// declared with Q_DECLARE_INTERFACE under an interface id that names the
// build of its interface (Version.h). In the module:
//
//   class SynthModule : public QObject, public FactoryOf<SynthEngine, FluidEngine>
//   {
//       Q_OBJECT
//       Q_PLUGIN_METADATA(IID TAMAKORO_SYNTH_IID)
//       Q_INTERFACES(SynthFactory)
//   };
template<typename Product>
class Factory
{
public:
    virtual ~Factory() = default;
    virtual std::unique_ptr<Product> create() const = 0;
};

template<typename Product, typename Made>
class FactoryOf : public Factory<Product>
{
public:
    std::unique_ptr<Product> create() const override { return std::make_unique<Made>(); }
};

// The root object of the module at `path` (a file name, its suffix left
// out), if it was built with the interface id `iid` and implements it;
// otherwise none, and why. A module from another build is refused before any of its code runs.
// The module stays loaded for the program's life. Called on any thread,
// which the root object then lives in.
QObject *loadModuleRoot(const QString &path, const char *iid, QString *why);

// A new Product from the module at `path`, or none and why.
template<typename Product>
std::unique_ptr<Product> loadModule(const QString &path, QString *why)
{
    QObject *root = loadModuleRoot(path, qobject_interface_iid<Factory<Product> *>(), why);
    const auto *factory = qobject_cast<Factory<Product> *>(root);
    return factory ? factory->create() : nullptr;
}
