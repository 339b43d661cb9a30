// The voice module: Qt TextToSpeech behind the Voice interface, loaded only
// when the calls are to be spoken.
#include "SpeechVoice.h"

class VoiceModule : public QObject, public FactoryOf<Voice, SpeechVoice>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TAMAKORO_VOICE_IID)
    Q_INTERFACES(VoiceFactory)
};

#include "VoiceModule.moc"
