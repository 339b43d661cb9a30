#pragma once

#include "Voice.h"

#include <QThread>

#include <atomic>
#include <memory>

class Speaker;

// The desktop's own speech, through Qt TextToSpeech and speech-dispatcher,
// so that the host's voice, language and rate settings apply.
//
// Threading: the voice's own thread runs a Speaker, which makes, uses and
// drops Qt's speech engine there and nowhere else: connecting to
// speech-dispatcher, listing its voices, and each of its requests wait for
// the service, and a service that hangs would hang whoever asked. say() and
// stop(), on the user-interface thread, only post jobs to that thread
// (Speaker::post): the lock of the speaker's JobQueue guards its jobs
// alone, and no job runs under it; a Qt event wakes the thread, which runs
// Qt's event loop for the engine's own signals. A stop counts up the shared
// count of stops, which the thread reads, so that a call posted before the
// stop is dropped when the thread comes to it late. No lock is shared. The destructor waits a moment for the thread to end; a
// thread that a hung service holds is left behind, with the speaker and the
// count, which it shares.
class SpeechVoice : public Voice
{
public:
    SpeechVoice();
    ~SpeechVoice() override;

    void say(const QString &text) override;
    void stop() override;

private:
    std::shared_ptr<std::atomic<int>> m_stops;
    QThread *m_thread;
    Speaker *m_speaker; // lives in m_thread, deleted when it ends
};
