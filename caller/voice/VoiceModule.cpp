// The voice module: Qt TextToSpeech behind the Voice interface, loaded only
// when the calls are to be spoken. Built with hidden visibility, it exports
// this one symbol.
#include "SpeechVoice.h"
#include "Version.h"

namespace {

Voice *create()
{
    return new SpeechVoice;
}

constexpr VoiceModule Module{ TAMAKORO_VOICE_ABI, create };

} // namespace

extern "C" Q_DECL_EXPORT const VoiceModule *TAMAKORO_VOICE_MODULE_ENTRY()
{
    return &Module;
}
