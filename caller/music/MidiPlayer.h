#pragma once

#include "MusicThread.h"
#include "SynthEngine.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The caller's hidden music player. The caller drives it the way one drives a
// media control: it sets a few properties and then writes commands into
// Command ("Open", "Play", "Stop", "Close"). No command reports a result and
// none blocks the window.
//
// Threads: the window's thread calls everything here. The synthesizer is
// loaded, prepared and driven on one music thread (MusicThread), which runs
// the player's jobs in order: loading the synthesizer module and its
// soundfont, then each Play and Stop, so a Play before the synthesizer is
// ready simply waits its turn. Every Play and Stop takes the next number of
// m_generation; a Play whose number is no longer the latest when its turn
// comes (or when its samples have been read) does not start. m_engine is the
// music thread's alone once that thread runs; the window reads the engine
// only through m_ready, for isPlaying() and engine(). No lock of its own.
class MidiPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool PlayerSwitch READ playerSwitch WRITE setPlayerSwitch)
    Q_PROPERTY(bool Notify READ notify WRITE setNotify)
    Q_PROPERTY(bool Wait READ wait WRITE setWait)
    Q_PROPERTY(bool Shareable READ shareable WRITE setShareable)
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString Command READ command WRITE setCommand)
    Q_PROPERTY(bool Silent READ silent WRITE setSilent)

public:
    // Plays on the system's synthesizer and audio output, prepared on the
    // music thread from prepare() or the first "Play", whichever comes first.
    explicit MidiPlayer(QObject *parent = nullptr);
    // Uses the given engine as it is, which may be none at all (no music).
    MidiPlayer(std::unique_ptr<SynthEngine> engine, QObject *parent = nullptr);
    ~MidiPlayer() override;

    // The engine of the synthesizer module at `module` (a path without its
    // suffix); none when it is missing or from another build, which the
    // music log says.
    static std::unique_ptr<SynthEngine> loadEngine(const QString &module);

    // Starts preparing the synthesizer and audio output on the music thread,
    // unless that has begun already or an engine was given.
    void prepare();
    // The soundfont prepare() loads; the system's General MIDI one unless
    // set (the program never sets it; benchmarks compare soundfonts).
    void setSoundFont(const QString &path) { m_soundFont = path; }

    // The switch the caller sets before it begins music and clears on a
    // start without sound. Kept, with no effect on playing.
    bool playerSwitch() const { return m_switch; }
    void setPlayerSwitch(bool on) { m_switch = on; }
    // Notify, Wait and Shareable are kept as set: commands never wait and
    // never notify, and the output is the program's own.
    bool notify() const { return m_notify; }
    void setNotify(bool on) { m_notify = on; }
    bool wait() const { return m_wait; }
    void setWait(bool on) { m_wait = on; }
    bool shareable() const { return m_shareable; }
    void setShareable(bool on) { m_shareable = on; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // The last command carried out. "Open" reads and checks FileName, "Play"
    // starts it from the beginning, "Stop" halts it, "Close" releases it.
    // A file that is missing or not a playable MIDI file plays as silence.
    QString command() const { return m_command; }
    void setCommand(const QString &command);

    bool silent() const { return m_silent.load(); }
    void setSilent(bool silent);

    bool isOpen() const { return m_open; }
    // From a "Play" until "Stop", "Close" or the end of the music.
    bool isPlaying() const;
    // The engine once it is ready; null before that and when there is none.
    SynthEngine *engine() const { return m_ready.load(); }

private:
    void post(std::function<void()> job);

    std::unique_ptr<SynthEngine> m_engine;
    std::atomic<SynthEngine *> m_ready{ nullptr };
    std::atomic<quint64> m_generation{ 0 };
    std::atomic<quint64> m_started{ 0 }; // the latest Play the music thread has carried out
    bool m_preparing = false;

    bool m_switch = false;
    bool m_notify = false;
    bool m_wait = false;
    bool m_shareable = false;
    std::atomic<bool> m_silent{ false }; // also read by the music thread while the engine is new
    bool m_open = false;
    bool m_playing = false;
    QString m_soundFont;
    QString m_fileName;
    QString m_command;
    Music m_music;

    // Last: its jobs use everything above.
    std::unique_ptr<MusicThread> m_thread;
};
