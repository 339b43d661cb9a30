#include "MidiPlayer.h"

#include "MidiFile.h"
#include "Version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>

Q_LOGGING_CATEGORY(lcMusic, "tamakoro.music", QtCriticalMsg)

std::unique_ptr<SynthEngine> MidiPlayer::loadEngine(const QString &module)
{
    // The module stays loaded for the program's life: QLibrary does not
    // unload it when it goes out of scope.
    QLibrary library(module);
    auto entry = reinterpret_cast<SynthModuleEntry *>(library.resolve(SynthModuleSymbol));
    if (!entry) {
        qCWarning(lcMusic, "no synthesizer: %s", qPrintable(library.errorString()));
        return {};
    }
    const SynthModule *found = entry();
    if (!found || !found->abi || std::strcmp(found->abi, TAMAKORO_SYNTH_ABI) != 0 || !found->create) {
        qCWarning(lcMusic, "no synthesizer: %s is from another build of Tamakoro (%s, not %s)",
                  qPrintable(library.fileName()), found && found->abi ? found->abi : "unknown",
                  TAMAKORO_SYNTH_ABI);
        return {};
    }
    return std::unique_ptr<SynthEngine>(found->create());
}

MidiPlayer::MidiPlayer(QObject *parent)
    : QObject(parent)
{
}

MidiPlayer::MidiPlayer(std::unique_ptr<SynthEngine> engine, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_preparing(true)
{
}

MidiPlayer::~MidiPlayer()
{
    // Queued plays do not start; the engine goes on the thread that used it.
    ++m_generation;
    if (!m_thread.joinable())
        return;
    post([this] { m_engine.reset(); });
    {
        std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_posted.notify_one();
    m_thread.join();
}

void MidiPlayer::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_posted.notify_one();
    if (!m_thread.joinable())
        m_thread = std::thread(&MidiPlayer::runJobs, this);
}

void MidiPlayer::runJobs()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_posted.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void MidiPlayer::prepare()
{
    if (m_preparing)
        return;
    m_preparing = true;
    const QString module = QCoreApplication::applicationDirPath()
        + QStringLiteral("/" TAMAKORO_MODULE_FROM_BIN "/tamakoro-synth");
    post([this, module, soundFont = m_soundFont, silent = m_silent] {
        m_engine = loadEngine(module);
        if (!m_engine)
            return;
        // The soundfont goes in before the output opens: loading it stalls
        // the audio thread.
        m_engine->loadSoundFont(soundFont);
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
            const Music music = MidiFile::load(file);
            if (music.isEmpty()) {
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
