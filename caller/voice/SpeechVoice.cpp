#include "SpeechVoice.h"

#include "Speaker.h"

#include <QDeadlineTimer>

SpeechVoice::SpeechVoice()
    : m_stops(std::make_shared<std::atomic<int>>(0))
    , m_thread(new QThread)
    , m_speaker(new Speaker(m_stops))
{
    m_thread->setObjectName(QStringLiteral("voice"));
    m_speaker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_speaker, &QObject::deleteLater);
    m_thread->start();
    // Connected while the host settles in, so that the first call does not
    // wait for it and a missing service is told at once.
    m_speaker->post([speaker = m_speaker] { speaker->connectService(); });
}

SpeechVoice::~SpeechVoice()
{
    m_thread->quit();
    if (m_thread->wait(QDeadlineTimer(2000)))
        delete m_thread;
}

void SpeechVoice::say(const QString &text)
{
    m_speaker->post([speaker = m_speaker, text, stops = m_stops->load()] { speaker->say(text, stops); });
}

void SpeechVoice::stop()
{
    ++*m_stops;
    m_speaker->post([speaker = m_speaker] { speaker->stop(); });
}
