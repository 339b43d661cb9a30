#pragma once

#include "SynthEngine.h"

#include <QString>

#include <memory>

// The synthesizer module as a test offers it. The test is linked with a
// wrapper around loadModuleRoot() (tests/CMakeLists.txt), through which the
// player loads the synthesizer module across the common library's object
// file: while an offer lives, the player's loads of the synthesizer module
// get what it offers; once none lives, the module the player names. The
// offer made last answers.
//
// Threads: made and destroyed on the test's thread; the player's music
// thread loads meanwhile.
class OfferedSynth
{
public:
    // No synthesizer at all, as where the module is missing: the music is
    // silent.
    OfferedSynth();
    // The engine, as it is, to the first load; none to any later one.
    explicit OfferedSynth(std::unique_ptr<SynthEngine> engine);
    // The module at `path`, in place of the one the player names.
    explicit OfferedSynth(const QString &path);
    ~OfferedSynth();
    OfferedSynth(const OfferedSynth &) = delete;
    OfferedSynth &operator=(const OfferedSynth &) = delete;

    // Whether a load has come, and whether one found a module.
    bool asked() const;
    bool found() const;

    // For the wrapper: the module's root object for a load of the
    // synthesizer, or none and why.
    QObject *load(const char *iid, QString *why);

private:
    enum class Kind { Nothing, Engine, Path };
    const Kind m_kind;
    std::unique_ptr<SynthEngine> m_engine; // until the first load
    const QString m_path;
    bool m_asked = false;
    bool m_found = false;
    OfferedSynth *m_before;
};
