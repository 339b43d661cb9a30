#pragma once

#include "JobQueue.h"
#include "SynthEngine.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The caller's hidden music player. The caller drives it the way one drives a
// media control: it sets a few properties and then gives commands ("Open",
// "Play", "Stop", "Close"). No command reports a result and none blocks the
// window.
//
// Threads: the window's thread calls everything here and never waits on the
// disk or the sound server: it posts jobs to the player's one music thread,
// which runs them one after another in the order they were posted: loading
// the synthesizer module and its soundfont, then each Play (reading and
// checking the file, reading its samples, starting it), each Stop and each
// change of Silent. So m_engine is the music thread's alone, and a Play
// before the synthesizer is ready waits its turn. The jobs wait in m_jobs,
// whose lock guards them alone (JobQueue); no job runs under it. Every Play
// and Stop takes the next number of m_generation, which the window's thread
// writes and the music thread reads; a Play whose number is no longer the
// latest when its turn comes, or once its samples are read, does not start.
// The destructor lets the queued jobs run (a Play among them does not
// start), destroys the engine on the music thread and joins it.
class MidiPlayer : public QObject
{
    Q_OBJECT

public:
    // Plays on the system's synthesizer and audio output, prepared on the
    // music thread from prepare() or the first "Play", whichever comes first.
    explicit MidiPlayer(QObject *parent = nullptr);
    ~MidiPlayer() override;

    // Starts preparing the synthesizer, with the system's General MIDI
    // soundfont, and the audio output on the music thread, unless that has
    // begun already.
    void prepare();

    // The player switch, Notify, Wait and Shareable, which the caller sets
    // before it begins music, change nothing: commands never wait and never
    // notify, and the output is the program's own.
    void setPlayerSwitch(bool) {}
    void setNotify(bool) {}
    void setWait(bool) {}
    void setShareable(bool) {}

    void setFileName(const QString &name) { m_fileName = name; }
    // "Open" takes FileName, relative to the current folder as it is then,
    // for playback; "Play" reads and checks the file, on the music thread,
    // and starts it from the beginning; "Stop" halts it; "Close" releases
    // it. A file that is missing or not a playable MIDI file plays as
    // silence, the music before it stops, and the music log says why.
    void setCommand(const QString &command);

    // Muted from the next audio block once the music thread gets to it, in
    // order with Play and Stop.
    void setSilent(bool silent);

private:
    // The engine of the synthesizer module at `module` (a path without its
    // suffix); none when it is missing or from another build, which the
    // music log says.
    static std::unique_ptr<SynthEngine> loadEngine(const QString &module);
    void post(std::function<void()> job);

    std::unique_ptr<SynthEngine> m_engine; // the music thread's
    std::atomic<quint64> m_generation{ 0 };
    bool m_preparing = false;

    bool m_silent = false;
    bool m_open = false;
    bool m_playing = false;
    QString m_fileName;
    QString m_openFile; // the absolute path "Open" took

    JobQueue m_jobs;
    // Last: its jobs use everything above. Started at the first job.
    std::thread m_thread;
};
