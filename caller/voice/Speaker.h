#pragma once

#include "JobQueue.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QTextToSpeech;

// Speaks through speech-dispatcher, on the thread it lives in (see
// SpeechVoice). Connects when it is made to move, and again whenever it is
// to speak without a connection, so that a service that comes back is heard
// at the next call. A failure is told once on stderr, and again only after
// the voice has spoken since.
class Speaker : public QObject
{
    Q_OBJECT

public:
    // Reads `stops`, which the voice counts up at each stop.
    explicit Speaker(std::shared_ptr<const std::atomic<int>> stops);
    ~Speaker() override;

    // Runs the job on the speaker's thread, after those posted before it;
    // called on any thread.
    void post(std::function<void()> job);

    void connectService();
    // Says the text unless a stop came after the voice was asked (stopsThen
    // is the count of stops then).
    void say(const QString &text, int stopsThen);
    void stop();

private:
    bool open();
    void chooseVoice();
    void fail(const QString &why);

    const std::shared_ptr<const std::atomic<int>> m_stops;
    JobQueue m_jobs;
    std::unique_ptr<QTextToSpeech> m_speech;
    bool m_failed = false; // the last request failed
    bool m_speaking = false; // a call was asked for and has not been heard to end
    bool m_told = false; // a failure is told and nothing was said since
};
