#include "MidiPlayer.h"

#include "MidiFile.h"
#include "Version.h"

#include <QCoreApplication>
#include <QFileInfo>

Q_LOGGING_CATEGORY(lcMusic, "tamakoro.music", QtCriticalMsg)

std::unique_ptr<SynthEngine> MidiPlayer::loadEngine(const QString &module)
{
    QString why;
    std::unique_ptr<SynthEngine> engine = loadModule<SynthEngine>(module, &why);
    if (!engine)
        qCWarning(lcMusic, "no synthesizer: %s", qPrintable(why));
    return engine;
}

MidiPlayer::MidiPlayer(QObject *parent)
    : QObject(parent)
{
}

MidiPlayer::~MidiPlayer()
{
    // Queued plays do not start; the engine goes on the thread that used it.
    ++m_generation;
    if (!m_thread.joinable())
        return;
    post([this] { m_engine.reset(); });
    m_jobs.end();
    m_thread.join();
}

void MidiPlayer::post(std::function<void()> job)
{
    m_jobs.post(std::move(job));
    if (!m_thread.joinable())
        m_thread = std::thread(&JobQueue::run, &m_jobs);
}

void MidiPlayer::prepare()
{
    if (m_preparing)
        return;
    m_preparing = true;
    const QString module = QCoreApplication::applicationDirPath()
        + QStringLiteral("/" TAMAKORO_MODULE_FROM_BIN "/tamakoro-synth");
    post([this, module, silent = m_silent] {
        m_engine = loadEngine(module);
        if (!m_engine)
            return;
        // The soundfont goes in before the output opens: loading it stalls
        // the audio thread.
        m_engine->loadSoundFont();
        m_engine->startAudio();
        // Later changes of Silent are jobs after this one.
        m_engine->setSilent(silent);
    });
}

void MidiPlayer::setCommand(const QString &command)
{
    if (command == QLatin1String("Open")) {
        // No file access here: the file is read on the music thread at
        // each Play, so a slow disk never stalls the window.
        m_open = true;
        m_openFile = QFileInfo(m_fileName).absoluteFilePath();
    } else if (command == QLatin1String("Play")) {
        if (!m_open)
            return;
        prepare();
        m_playing = true;
        const quint64 play = ++m_generation;
        post([this, play, file = m_openFile] {
            if (!m_engine || play != m_generation)
                return;
            QString why;
            const Music music = MidiFile::load(file, &why);
            if (music.isEmpty()) {
                qCWarning(lcMusic, "%s is not played: %s", qPrintable(file), qPrintable(why));
                m_engine->stop();
                return;
            }
            // Reading the samples can take a while; a Stop meanwhile wins.
            m_engine->prepare(music);
            if (play == m_generation)
                m_engine->play(music);
        });
    } else if (command == QLatin1String("Stop") || command == QLatin1String("Close")) {
        if (m_playing) {
            m_playing = false;
            ++m_generation;
            post([this] {
                if (m_engine)
                    m_engine->stop();
            });
        }
        if (command == QLatin1String("Close")) {
            m_open = false;
            m_openFile.clear();
        }
    }
}

void MidiPlayer::setSilent(bool silent)
{
    m_silent = silent;
    // Before prepare() there is no engine yet; prepare() hands it the value.
    if (m_preparing) {
        post([this, silent] {
            if (m_engine)
                m_engine->setSilent(silent);
        });
    }
}
