#include "MidiPlayer.h"

#include "MidiFile.h"
#include "MusicLog.h"
#include "SynthEngine.h"
#include "Version.h"

#include <QCoreApplication>
#include <QLibrary>

#include <cstring>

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
    , m_ready(true)
{
}

MidiPlayer::~MidiPlayer()
{
    if (m_preparing.joinable())
        m_preparing.join();
}

void MidiPlayer::prepare()
{
    if (m_ready || m_preparing.joinable())
        return;
    const QString module = QCoreApplication::applicationDirPath()
        + QStringLiteral("/" TAMAKORO_MODULE_FROM_BIN "/tamakoro-synth");
    m_preparing = std::thread([this, module, soundFont = m_soundFont] {
        auto engine = loadEngine(module);
        // The soundfont goes in before the output opens: loading it stalls
        // the audio thread.
        if (engine) {
            engine->loadSoundFont(soundFont);
            engine->startAudio();
        }
        {
            std::lock_guard lock(m_handOver);
            m_prepared = std::move(engine);
        }
        QMetaObject::invokeMethod(this, &MidiPlayer::adoptEngine, Qt::QueuedConnection);
    });
}

void MidiPlayer::adoptEngine()
{
    {
        std::lock_guard lock(m_handOver);
        m_engine = std::move(m_prepared);
    }
    m_preparing.join();
    m_ready = true;
    if (m_engine) {
        m_engine->setSilent(m_silent);
        if (m_pendingPlay)
            m_engine->play(m_music);
    }
    m_pendingPlay = false;
    emit engineReady();
}

void MidiPlayer::setCommand(const QString &command)
{
    m_command = command;
    if (command == QLatin1String("Open")) {
        m_music = MidiFile::load(m_fileName);
        m_open = true;
    } else if (command == QLatin1String("Play")) {
        if (!m_open || m_music.isEmpty())
            return;
        if (!m_ready) {
            m_pendingPlay = true;
            prepare();
        }
        else if (m_engine)
            m_engine->play(m_music);
    } else if (command == QLatin1String("Stop") || command == QLatin1String("Close")) {
        m_pendingPlay = false;
        if (m_ready && m_engine)
            m_engine->stop();
        if (command == QLatin1String("Close")) {
            m_open = false;
            m_music.clear();
        }
    }
}

void MidiPlayer::setSilent(bool silent)
{
    m_silent = silent;
    if (m_ready && m_engine)
        m_engine->setSilent(silent);
}

bool MidiPlayer::isPlaying() const
{
    if (!m_ready)
        return m_pendingPlay;
    return m_engine && m_engine->isPlaying();
}
