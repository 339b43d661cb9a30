#include "Speaker.h"

#include "Voice.h"

#include <QLocale>
#include <QTextToSpeech>

#include <csignal>

namespace {

const QString Engine = QStringLiteral("speechd");

} // namespace

Speaker::Speaker(std::shared_ptr<const std::atomic<int>> stops)
    : m_stops(std::move(stops))
{
}

Speaker::~Speaker() = default;

void Speaker::post(std::function<void()> job)
{
    // Qt's event only wakes the thread; the job goes through our queue.
    if (m_jobs.post(std::move(job)))
        QMetaObject::invokeMethod(this, [this] { m_jobs.runPosted(); }, Qt::QueuedConnection);
}

void Speaker::connectService()
{
    if (!m_speech)
        open();
}

void Speaker::say(const QString &text, int stopsThen)
{
    if (stopsThen != m_stops->load())
        return;
    if (!m_speech && !open())
        return;
    m_failed = false;
    m_speaking = true;
    m_speech->say(text);
    if (m_failed) {
        // A connection that the service closed when it ended; one that it
        // has since come back on is made afresh.
        m_speech.reset();
        if (!open())
            return;
        m_failed = false;
        m_speech->say(text);
        if (m_failed) {
            m_speech.reset();
            fail(QStringLiteral("speech-dispatcher did not take the call"));
            return;
        }
    }
    m_told = false;
}

void Speaker::stop()
{
    // Qt's speech-dispatcher engine stops every client's speech, a screen
    // reader's too: only a call that may still be heard is stopped.
    if (m_speech && m_speaking)
        m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
    m_speaking = false;
}

bool Speaker::open()
{
    // Qt would say on stderr that the engine is missing, in words of its own.
    if (!QTextToSpeech::availableEngines().contains(Engine)) {
        fail(QStringLiteral("Qt TextToSpeech has no speech-dispatcher plugin (Debian's qt6-speech-speechd-plugin)"));
        return false;
    }
    // libspeechd writes to its socket with write(): a service that ends
    // between two requests would end the program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    auto speech = std::make_unique<QTextToSpeech>(Engine);
    if (speech->state() == QTextToSpeech::Error
        && speech->errorReason() == QTextToSpeech::ErrorReason::Initialization) {
        fail(speech->errorString() + QStringLiteral(" (is speech-dispatcher installed and running?)"));
        return false;
    }
    if (speech->availableLocales().isEmpty()) {
        fail(QStringLiteral("speech-dispatcher offers no voice"));
        return false;
    }
    // From libspeechd's thread, through Qt's, queued to this one.
    connect(speech.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Ready)
            m_speaking = false;
    }, Qt::QueuedConnection);
    connect(speech.get(), &QTextToSpeech::errorOccurred, this,
            [this](QTextToSpeech::ErrorReason reason) {
                if (reason == QTextToSpeech::ErrorReason::Input)
                    m_failed = true;
            });
    m_speech = std::move(speech);
    chooseVoice();
    return true;
}

// The calls are English: the desktop's default voice where it speaks
// English, else one of its English voices, of the desktop's own country
// where there is one.
void Speaker::chooseVoice()
{
    if (m_speech->locale().language() == QLocale::English)
        return;
    QLocale english;
    for (const QLocale &locale : m_speech->availableLocales()) {
        if (locale.language() != QLocale::English)
            continue;
        if (english.language() != QLocale::English || locale.territory() == QLocale().territory())
            english = locale;
    }
    if (english.language() == QLocale::English)
        m_speech->setLocale(english);
}

void Speaker::fail(const QString &why)
{
    if (!m_told)
        tellVoiceSilent(why);
    m_told = true;
}
