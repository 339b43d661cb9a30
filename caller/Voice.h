#pragma once

#include "Module.h"
#include "Version.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <memory>

// A voice that speaks short texts aloud for the room. say() and stop() are
// called on the user-interface thread and return at once, whatever the
// speech service does; a voice that cannot speak says so on stderr itself
// and stays silent until it can again.
class Voice
{
public:
    virtual ~Voice() = default;
    // Speaks the text, cutting short whatever is still being said.
    virtual void say(const QString &text) = 0;
    // Stops at once whatever is being said.
    virtual void stop() = 0;

    // The desktop's own speech, from the voice module, which is loaded only
    // here; where the module or its libraries are missing, a line on stderr
    // and no voice.
    static std::unique_ptr<Voice> system();
};

// The one line on stderr that says the calls go unspoken, and why.
inline void tellVoiceSilent(const QString &why)
{
    std::fprintf(stderr, "tamakoro: the calls cannot be spoken aloud: %s; the game goes on without a voice\n",
                 qPrintable(why));
    std::fflush(stderr);
}

// What the voice module's root object is (Module.h): the maker of its voice.
using VoiceFactory = Factory<Voice>;
Q_DECLARE_INTERFACE(VoiceFactory, TAMAKORO_VOICE_IID)
