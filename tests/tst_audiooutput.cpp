#include "ChildProcesses.h"
#include "FakeOutput.h"
#include "FluidEngine.h"
#include "MidiBuilder.h"
#include "MidiFile.h"
#include "MidiPlayer.h"
#include "PulseOutput.h"
#include "TestFiles.h"
#include "Version.h"
#include "Watchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace std::chrono_literals;

namespace {

const Music LongMusic = MidiFile::parse(MidiBuilder::melody(400));

// A PulseAudio daemon of the test's own, with a null sink that suspends after
// a second without a running stream, as desktops configure it.
class PulseDaemon
{
public:
    static constexpr char Sink[] = "tamakoro_unit";

    explicit PulseDaemon(const QString &folder)
        : m_folder(folder), m_server(QStringLiteral("unix:%1/native").arg(folder))
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        m_environment.insert(QStringLiteral("PULSE_SERVER"), m_server);
    }

    ~PulseDaemon() { stop(); }

    QString server() const { return m_server; }

    bool start()
    {
        m_daemon.setProcessEnvironment(m_environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Gone with the test even when a watchdog aborts it while the
        // server is paused.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon.start(QStringLiteral("pulseaudio"),
                       { "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "-L", QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(m_folder),
                         "-L", QStringLiteral("module-null-sink sink_name=%1 rate=44100 channels=2").arg(Sink),
                         "-L", "module-suspend-on-idle timeout=1" });
        return m_daemon.waitForStarted() && QTest::qWaitFor([this] { return !pactl({ "info" }).isEmpty(); }, 5000);
    }

    // Gone at once, as when the server crashes or is killed for a restart.
    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void pause(bool paused) { ::kill(pid_t(m_daemon.processId()), paused ? SIGSTOP : SIGCONT); }

    // Whether pactl did what it was told.
    bool pactlDoes(const QStringList &arguments) const
    {
        QProcess pactl;
        pactl.setProcessEnvironment(m_environment);
        pactl.start(QStringLiteral("pactl"), arguments);
        return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    QString pactl(const QStringList &arguments) const
    {
        QProcess pactl;
        pactl.setProcessEnvironment(m_environment);
        pactl.start(QStringLiteral("pactl"), arguments);
        pactl.waitForFinished(5000);
        return pactl.exitCode() == 0 ? QString::fromUtf8(pactl.readAllStandardOutput()) : QString();
    }

    // Streams that are not corked.
    int runningStreams() const { return int(pactl({ "list", "sink-inputs" }).count(QLatin1String("Corked: no"))); }
    QString sinkState() const { return pactl({ "list", "short", "sinks" }).simplified().section(u' ', -1); }
    bool hasClient(const QString &name) const { return pactl({ "list", "clients" }).contains(QStringLiteral("application.name = \"%1\"").arg(name)); }

    QProcessEnvironment environment() const { return m_environment; }

private:
    QString m_folder;
    QString m_server;
    QProcessEnvironment m_environment;
    QProcess m_daemon;
};

// Records the sink's monitor for as long as it lives. A recorder keeps the
// sink awake.
class Recorder
{
public:
    explicit Recorder(const PulseDaemon &pulse)
    {
        m_parec.setProcessEnvironment(pulse.environment());
        m_parec.start(QStringLiteral("parec"), { QStringLiteral("--device=%1.monitor").arg(PulseDaemon::Sink), "--raw",
                                                 "--format=s16le", "--channels=2", "--rate=44100", "--latency-msec=20" });
        m_started = m_parec.waitForStarted() && m_parec.waitForReadyRead(5000);
    }

    ~Recorder()
    {
        m_parec.kill();
        m_parec.waitForFinished();
    }

    // The loudest sample at the sink over the next `ms`.
    int level(int ms)
    {
        int loudest = m_started ? 0 : -1;
        m_parec.readAll();
        record(ms, [&](qint16 sample) { loudest = qMax(loudest, qAbs(int(sample))); return false; });
        return loudest;
    }

    // Waits up to `ms` for the sink to sound louder than `level`; whether it did.
    bool heard(int level, int ms)
    {
        m_parec.readAll();
        return record(ms, [&](qint16 sample) { return qAbs(int(sample)) > level; });
    }

    // Takes what has come so far as the sink's sound up to now: reads until
    // the recorder has caught up, when no more comes for a moment.
    void mark()
    {
        do
            m_parec.readAll();
        while (m_parec.waitForReadyRead(3));
        m_pending.clear();
    }

    // The loudest sample at the sink from `from` to `to` ms after the mark,
    // on the sink's clock (the samples themselves), once they have come.
    int loudestAfterMark(int from, int to)
    {
        const qsizetype skip = qsizetype(from) * 44100 / 1000 * 2, count = qsizetype(to - from) * 44100 / 1000 * 2;
        qsizetype seen = 0;
        int loudest = 0;
        const bool came = record(to + 2000, [&](qint16 sample) {
            if (seen >= skip)
                loudest = qMax(loudest, qAbs(int(sample)));
            return ++seen >= skip + count;
        });
        return came ? loudest : -1;
    }

private:
    // Reads for up to `ms`, sample by sample, until `enough` says so;
    // whether it did.
    template<typename Enough>
    bool record(int ms, Enough enough)
    {
        if (!m_started)
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            m_parec.waitForReadyRead(int(qMax<qint64>(1, ms - clock.elapsed())));
            m_pending += m_parec.readAll();
            qsizetype i = 0;
            for (; i + 1 < m_pending.size(); i += 2) {
                if (enough(qint16(quint16(uchar(m_pending[i])) | quint16(uchar(m_pending[i + 1])) << 8))) {
                    m_pending.clear();
                    return true;
                }
            }
            m_pending.remove(0, i);
        }
        return false;
    }

    QProcess m_parec;
    QByteArray m_pending;
    bool m_started = false;
};

// A socket where the sound server's would be that counts who connects and
// closes each connection at once, as a server would that refuses everyone.
class CountingSocket
{
public:
    explicit CountingSocket(const QString &path)
        : m_path(path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QFile::remove(path); // the socket of a server that was here
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0
            || ::listen(m_socket, 16) < 0)
            return;
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                ++m_connections;
                ::close(client);
            }
        });
    }

    ~CountingSocket()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
        QFile::remove(m_path);
    }

    bool listening() const { return m_thread.joinable(); }
    int connections() const { return m_connections; }

private:
    const QString m_path;
    int m_socket = -1;
    std::atomic<int> m_connections{ 0 };
    std::thread m_thread;
};

// The music log, as the README's rule shows it, kept while this lives.
class MusicLog
{
public:
    MusicLog()
    {
        std::lock_guard guard(s_lock);
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tamakoro.music=true"));
        m_previous = qInstallMessageHandler(&MusicLog::keep);
    }

    ~MusicLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

    bool has(const QString &text) const
    {
        std::lock_guard guard(s_lock);
        return std::any_of(s_lines.begin(), s_lines.end(), [&](const QString &line) { return line.contains(text); });
    }

private:
    static void keep(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard guard(s_lock);
        s_lines << message;
    }

    static inline std::mutex s_lock;
    static inline QStringList s_lines; // s_lock
    QtMessageHandler m_previous = nullptr;
};

// The link wraps what the output asks of libpulse when it writes
// (tests/CMakeLists.txt): while `offerMore` is set, pa_stream_begin_write
// offers a buffer larger than asked, and while `failWritable` is set,
// pa_stream_writable_size says that the stream failed, as libpulse does.
namespace Writes {
std::atomic<bool> offerMore{ false };
std::atomic<bool> failWritable{ false };
} // namespace Writes

// Music is far above this; a sink that plays nothing gives exactly 0.
constexpr int Audible = 300;

// The link wraps the making of FluidSynth's audio drivers: the blocks that
// an ALSA driver renders, and how many of them carry sound.
namespace AlsaBlocks {
std::atomic<int> rendered{ 0 };
std::atomic<int> audible{ 0 };
// The output's render function, set before the driver's thread starts.
fluid_audio_func_t render = nullptr;
void *data = nullptr;

int counted(void *, int len, int nfx, float *fx[], int nout, float *out[])
{
    const int result = render(data, len, nfx, fx, nout, out);
    ++rendered;
    if (nout > 0 && std::any_of(out[0], out[0] + len, [](float v) { return v != 0.0f; }))
        ++audible;
    return result;
}
} // namespace AlsaBlocks

} // namespace

extern "C" {
fluid_audio_driver_t *__real_new_fluid_audio_driver2(fluid_settings_t *settings, fluid_audio_func_t func, void *data);
size_t __real_pa_stream_writable_size(const pa_stream *stream);

fluid_audio_driver_t *__wrap_new_fluid_audio_driver2(fluid_settings_t *settings, fluid_audio_func_t func, void *data)
{
    AlsaBlocks::render = func;
    AlsaBlocks::data = data;
    return __real_new_fluid_audio_driver2(settings, &AlsaBlocks::counted, nullptr);
}

int __real_pa_stream_begin_write(pa_stream *stream, void **data, size_t *nbytes);

size_t __wrap_pa_stream_writable_size(const pa_stream *stream)
{
    return Writes::failWritable ? size_t(-1) : __real_pa_stream_writable_size(stream);
}

int __wrap_pa_stream_begin_write(pa_stream *stream, void **data, size_t *nbytes)
{
    // libpulse gives a buffer of the length it was asked for, which the
    // output then learns from *nbytes.
    if (Writes::offerMore && *nbytes < (size_t(1) << 20))
        *nbytes += 4096;
    return __real_pa_stream_begin_write(stream, data, nbytes);
}
}

class TestAudioOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<PulseDaemon> m_pulse;

    // Whether the test can go on with a server of its own: false when it is
    // skipped (no PulseAudio here) or failed. The server runs unless `up`
    // is false.
    bool serverReady(bool up = true)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
            QTest::qSkip("no pulseaudio or parec", __FILE__, __LINE__);
            return false;
        }
        return !up || QTest::qVerify(m_pulse->start(), "m_pulse->start()", "", __FILE__, __LINE__);
    }

    // An engine with its soundfont whose output has looked for the sound
    // server (the test's, through PULSE_SERVER) or was made by `open`;
    // null, with the test failed, when the soundfont is missing.
    static std::unique_ptr<FluidEngine> startedEngine(OpenAudioOutput open = {}, bool *found = nullptr)
    {
        auto engine = std::make_unique<FluidEngine>(std::move(open));
        if (!QTest::qVerify(engine->loadSoundFont(), "loadSoundFont()", "", __FILE__, __LINE__))
            return {};
        const bool answered = engine->startAudio();
        if (found)
            *found = answered;
        return engine;
    }

private slots:
    void init()
    {
        // A server of the test's own, which the engine's libpulse finds
        // through PULSE_SERVER.
        m_pulse = std::make_unique<PulseDaemon>(m_folder.path());
        qputenv("PULSE_SERVER", m_pulse->server().toUtf8());
    }

    void cleanup() { m_pulse.reset(); }

    // Nothing holds the sink awake but a roll: the stream plays from Start
    // to the draw and is corked otherwise, and it carries the program's
    // name and icon.
    void streamOnlyWhileMusicPlays()
    {
        if (!serverReady())
            return;
        bool found = false;
        const auto engine = startedEngine({}, &found);
        QVERIFY(engine && found);
        QVERIFY(m_pulse->hasClient(QStringLiteral("Tamakoro")));
        QCOMPARE(m_pulse->runningStreams(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_pulse->sinkState(), QStringLiteral("SUSPENDED"), 5000);

        for (int roll = 0; roll < 3; ++roll) {
            auto recorder = std::make_unique<Recorder>(*m_pulse);
            engine->play(LongMusic);
            QVERIFY(recorder->heard(Audible, 400));
            QCOMPARE(m_pulse->runningStreams(), 1);
            if (roll == 0) {
                const QString inputs = m_pulse->pactl({ "list", "sink-inputs" });
                for (const char *property : { "application.name = \"Tamakoro\"",
                                              "application.icon_name = \"" TAMAKORO_APP_ID "\"",
                                              "application.id = \"" TAMAKORO_APP_ID "\"", "media.role = \"game\"" })
                    QVERIFY2(inputs.contains(QLatin1String(property)), property);
            }
            recorder->mark();
            engine->stop();
            // Corked on the way back from stop(); the server may hear of it
            // a moment after.
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 0, 1000);
            // Silence at once: past what the recorder still had on its way
            // (its latency is 20 ms), 200 ms of nothing.
            QCOMPARE(recorder->loudestAfterMark(60, 260), 0);
            recorder.reset();
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->sinkState(), QStringLiteral("SUSPENDED"), 5000);
        }
    }

    // The server goes away and comes back, ends our stream, or is not there
    // at first: the output knows at once that the server or the stream is
    // gone, and every roll once it is back is heard at the sink, without
    // anything done by the caller but rolls.
    void musicComesBack_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::newRow("server restarts during a roll") << "server during a roll";
        QTest::newRow("server restarts between rolls") << "server between rolls";
        QTest::newRow("server ends the stream during a roll") << "stream during a roll";
        QTest::newRow("no server at start, one later") << "no server at start";
    }

    void musicComesBack()
    {
        QFETCH(QString, loss);
        const bool upAtStart = loss != QLatin1String("no server at start");
        const bool duringARoll = loss.endsWith(QLatin1String("during a roll"));
        if (!serverReady(upAtStart))
            return;
        MusicLog log;
        bool found = false;
        const auto engine = startedEngine({}, &found);
        QVERIFY(engine);
        QCOMPARE(found && m_pulse->hasClient(QStringLiteral("Tamakoro")), upAtStart);

        if (upAtStart) {
            Recorder recorder(*m_pulse);
            engine->play(LongMusic);
            QVERIFY(recorder.heard(Audible, 300));
            if (!duringARoll)
                engine->stop();
            if (loss.startsWith(QLatin1String("stream"))) {
                // The sink goes, and a new one comes: the server ends every
                // stream on the old one.
                QVERIFY(m_pulse->pactlDoes({ "unload-module", "module-null-sink" }));
                QVERIFY(m_pulse->pactlDoes({ "load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(PulseDaemon::Sink),
                                             "rate=44100", "channels=2" }));
                QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("the sound server ended the stream")), 200);
            } else {
                m_pulse->stop();
                QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("the sound server went away")), 200);
                QVERIFY(m_pulse->start());
            }
        } else {
            QVERIFY(m_pulse->start());
        }
        Recorder recorder(*m_pulse);
        if (duringARoll) {
            // The roll goes on, and its music comes back in it.
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 1, 3000);
            QVERIFY(recorder.heard(Audible, 300));
            engine->stop();
        } else if (upAtStart) {
            // A server back a moment after it went is found before the next
            // roll, which then starts on a stream already open.
            QTRY_VERIFY_WITH_TIMEOUT(m_pulse->hasClient(QStringLiteral("Tamakoro")), 3000);
        }
        for (int roll = 0; roll < 6; ++roll) {
            engine->play(LongMusic);
            QVERIFY2(recorder.heard(Audible, 300), qPrintable(QStringLiteral("roll %1 after the loss").arg(roll)));
            engine->stop();
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 0, 1000);
        }
    }

    // With no server, the idle program looks for none: it asks once at
    // start-up and then at each roll, at once.
    void noServerIsLookedForOnlyAtARoll()
    {
        CountingSocket socket(m_folder.filePath(QStringLiteral("native")));
        QVERIFY(socket.listening());
        bool found = true;
        const auto engine = startedEngine({}, &found);
        QVERIFY(engine && !found);
        QTRY_VERIFY(socket.connections() > 0);
        for (int roll = 0; roll < 2; ++roll) {
            const int before = socket.connections();
            // Three times the interval at which the output once looked.
            QTest::qWait(int(3 * PulseOutput::RetryInterval.count()));
            QCOMPARE(socket.connections(), before);
            engine->play(LongMusic);
            QTRY_VERIFY_WITH_TIMEOUT(socket.connections() > before, 200);
            engine->stop();
        }
    }

    // Without a sound server that ever answered, each roll plays on ALSA's
    // default device, opened at the roll and closed, silent, at its stop;
    // once a server answers, the rolls play there and ALSA's device stays
    // closed.
    void alsaWhileNoServerHasAnswered()
    {
        if (!serverReady(false))
            return;
        // A device that takes whatever is written, as fast as it comes.
        QFile config(m_folder.filePath(QStringLiteral("alsa.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly) && config.write("pcm.!default { type null }\n") > 0);
        config.close();
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config.fileName()));
        const auto unsetConfig = qScopeGuard([] { qunsetenv("ALSA_CONFIG_PATH"); });
        bool found = true;
        const auto engine = startedEngine({}, &found);
        QVERIFY(engine && !found);
        for (int roll = 0; roll < 2; ++roll) {
            AlsaBlocks::audible = 0;
            engine->play(LongMusic);
            QTRY_VERIFY_WITH_TIMEOUT(AlsaBlocks::audible > 0, 1000);
            engine->stop();
            const int rendered = AlsaBlocks::rendered;
            QTest::qWait(50);
            QCOMPARE(AlsaBlocks::rendered.load(), rendered);
        }

        QVERIFY(m_pulse->start());
        const int rendered = AlsaBlocks::rendered;
        Recorder recorder(*m_pulse);
        engine->play(LongMusic);
        QVERIFY(recorder.heard(Audible, 300));
        engine->stop();
        QCOMPARE(AlsaBlocks::rendered.load(), rendered);
    }

    // Whatever libpulse offers to write into, the output writes what the
    // stream asked for, and no more, and it plays on: a buffer larger than
    // asked is filled as far as asked, and the error that the writable size
    // of a stream gone bad is, which the stream's state then tells, writes
    // nothing. The next roll plays as ever.
    void writesWhatTheStreamAsks_data()
    {
        QTest::addColumn<bool>("offerMore");
        QTest::addColumn<bool>("failWritable");
        QTest::newRow("a buffer larger than asked") << true << false;
        QTest::newRow("the stream's writable size an error") << false << true;
    }

    void writesWhatTheStreamAsks()
    {
        QFETCH(bool, offerMore);
        QFETCH(bool, failWritable);
        if (!serverReady())
            return;
        const auto engine = startedEngine();
        QVERIFY(engine);
        Recorder recorder(*m_pulse);
        {
            Watchdog watchdog(5s, QTest::currentDataTag());
            Writes::offerMore = offerMore;
            Writes::failWritable = failWritable;
            engine->play(LongMusic);
            Writes::failWritable = false;
            if (offerMore)
                QVERIFY(recorder.heard(Audible, 1000));
            engine->stop();
            Writes::offerMore = false;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 0, 1000);
        engine->play(LongMusic);
        QVERIFY(recorder.heard(Audible, 1000));
        engine->stop();
    }

    // A server that does not answer: playing, stopping and the engine's end
    // go on regardless.
    void playAndStopNeverWaitForTheServer()
    {
        if (!serverReady())
            return;
        bool found = false;
        auto engine = startedEngine({}, &found);
        QVERIFY(engine && found);
        m_pulse->pause(true);
        {
            Watchdog watchdog(2s, "play, stop or the engine's end waited for a sound server that does not answer");
            for (int roll = 0; roll < 20; ++roll) {
                engine->play(LongMusic);
                engine->stop();
            }
            engine.reset();
        }
        m_pulse->pause(false);
    }

    // The program's own player prepares its synthesizer on its music thread;
    // a Play issued before that is done starts as soon as it is, muted if
    // Silent was set before it, and Silent given later holds from then on.
    void playBeforeTheSynthesizerIsReady()
    {
        if (!serverReady())
            return;
        const FolderWithFile bgm(MidiBuilder::melody(400));
        QVERIFY(bgm.written());
        Recorder recorder(*m_pulse);
        MidiPlayer player;
        player.setSilent(true);
        player.setFileName(bgm.path());
        player.setCommand(QStringLiteral("Open"));
        player.setCommand(QStringLiteral("Play"));
        QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 1, 10000);
        QCOMPARE(recorder.level(300), 0);
        player.setSilent(false);
        QVERIFY(recorder.heard(Audible, 1000));
        player.setCommand(QStringLiteral("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 0, 1000);
    }

    // Without any output a roll plays silently, and the next roll tries again.
    void noOutputPlaysSilently()
    {
        FakeServer server;
        server.up = false;
        bool found = true;
        const auto engine = startedEngine(fakeOpener(server), &found);
        QVERIFY(engine && !found);
        engine->play(LongMusic);
        QVERIFY(!server.streaming);
        engine->stop();
        server.up = true;
        engine->play(LongMusic);
        QTRY_VERIFY(server.audibleBlocks > 10);
        QCOMPARE(server.streams.load(), 1);
    }

    // Engines made and destroyed while their outputs render, with and
    // without music, at random moments; for the sanitizers above all.
    void destroyedWhileTheOutputRuns_data()
    {
        QTest::addColumn<bool>("pulse");
        QTest::addColumn<int>("engines");
        QTest::newRow("fake output") << false << 60;
        QTest::newRow("PulseAudio") << true << 6;
    }

    void destroyedWhileTheOutputRuns()
    {
        QFETCH(bool, pulse);
        QFETCH(int, engines);
        if (pulse && !serverReady())
            return;
        FakeServer server;
        std::mt19937 random(1234);
        for (int i = 0; i < engines; ++i) {
            bool found = false;
            auto engine = startedEngine(pulse ? OpenAudioOutput() : fakeOpener(server), &found);
            QVERIFY(engine && found);
            if (i % 3 != 0)
                engine->play(LongMusic);
            if (i % 3 == 1)
                engine->setSilent(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
            if (i % 4 == 0)
                engine->stop();
        }
    }
};

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
