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
// Threads: the window's thread calls everything here and never waits on the
// disk or the sound server: it posts jobs to the player's one music thread
// (MusicThread), which runs them in order: loading the synthesizer module and
// its soundfont, then each Play (reading and checking the file, reading its
// samples, starting it), each Stop and each change of Silent. So m_engine is
// the music thread's alone, and a Play before the synthesizer is ready waits
// its turn. Every Play and Stop takes the next number of m_generation, which
// the window's thread writes and the music thread reads; a Play whose number
// is no longer the latest when its turn comes, or once its samples are read,
// does not start. m_ready hands the ready engine to the window's thread for
// probe() alone. No lock of its own.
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
    // set. The program never sets it: the benchmarks compare soundfonts.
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

    // The last command carried out. "Open" takes FileName, relative to the
    // current folder as it is then, for playback; "Play" reads and checks
    // the file, on the music thread, and starts it from the beginning;
    // "Stop" halts it; "Close" releases it. A file that is missing or not a
    // playable MIDI file plays as silence, and the music before it stops.
    QString command() const { return m_command; }
    void setCommand(const QString &command);

    // Muted from the next audio block once the music thread gets to it, in
    // order with Play and Stop.
    bool silent() const { return m_silent; }
    void setSilent(bool silent);

    // For tests and benchmarks: the engine's probe once the engine is
    // ready; null before that and when there is none.
    SynthProbe *probe() const;

private:
    void post(std::function<void()> job);

    std::unique_ptr<SynthEngine> m_engine;
    std::atomic<SynthEngine *> m_ready{ nullptr };
    std::atomic<quint64> m_generation{ 0 };
    bool m_preparing = false;

    bool m_switch = false;
    bool m_notify = false;
    bool m_wait = false;
    bool m_shareable = false;
    bool m_silent = false;
    bool m_open = false;
    bool m_playing = false;
    QString m_soundFont;
    QString m_fileName;
    QString m_openFile; // the absolute path "Open" took
    QString m_command;

    // Last: its jobs use everything above.
    std::unique_ptr<MusicThread> m_thread;
};
