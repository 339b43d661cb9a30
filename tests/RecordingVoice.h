#pragma once

#include "Voice.h"

#include <QStringList>
#include <QTimer>

// A voice that writes down what it is asked ("say B 7", "stop"), and whether
// the drum was rolling then (" (rolling)"), in a log it may share with the
// test's message boxes. The roll timer is the window's, given once the
// window that takes the voice is made.
class RecordingVoice : public Voice
{
public:
    explicit RecordingVoice(QStringList &log) : m_log(log) { }

    void setRoll(const QTimer *roll) { m_roll = roll; }

    void say(const QString &text) override
    {
        m_log.append(QStringLiteral("say ") + text + (m_roll && m_roll->isActive() ? QStringLiteral(" (rolling)") : QString()));
    }
    void stop() override { m_log.append(QStringLiteral("stop")); }

private:
    QStringList &m_log;
    const QTimer *m_roll = nullptr;
};
