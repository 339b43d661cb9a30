#include "ChildProcesses.h"
#include "FakeOutput.h"
#include "FluidEngine.h"
#include "MidiBuilder.h"
#include "MidiFile.h"
#include "Version.h"
#include "Watchdog.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <thread>

#include <csignal>

#include <sys/prctl.h>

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
        m_started = m_parec.waitForStarted() && QTest::qWaitFor([this] { return m_parec.bytesAvailable() > 0; }, 5000);
    }

    ~Recorder()
    {
        m_parec.kill();
        m_parec.waitForFinished();
    }

    // The loudest sample at the sink over the next `ms`.
    int level(int ms)
    {
        if (!m_started)
            return -1;
        m_parec.readAll();
        QTest::qWait(ms);
        const QByteArray bytes = m_parec.readAll();
        int loudest = 0;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            loudest = qMax(loudest, qAbs(int(qint16(quint16(uchar(bytes[i])) | quint16(uchar(bytes[i + 1])) << 8))));
        return loudest;
    }

private:
    QProcess m_parec;
    bool m_started = false;
};

// Music is far above this; a sink that plays nothing gives exactly 0.
constexpr int Audible = 300;

} // namespace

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
    static std::unique_ptr<FluidEngine> startedEngine(OpenAudioOutput open = {}, bool *heard = nullptr)
    {
        auto engine = open ? std::make_unique<FluidEngine>(std::move(open)) : std::make_unique<FluidEngine>();
        if (!QTest::qVerify(engine->loadSoundFont(), "loadSoundFont()", "", __FILE__, __LINE__))
            return {};
        const bool found = engine->startAudio();
        if (heard)
            *heard = found;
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
        QVERIFY(engine->hasAudio());
        QVERIFY(m_pulse->hasClient(QStringLiteral("Tamakoro")));
        QCOMPARE(m_pulse->runningStreams(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_pulse->sinkState(), QStringLiteral("SUSPENDED"), 5000);

        for (int roll = 0; roll < 3; ++roll) {
            auto recorder = std::make_unique<Recorder>(*m_pulse);
            engine->play(LongMusic);
            QVERIFY(recorder->level(400) > Audible);
            QCOMPARE(m_pulse->runningStreams(), 1);
            if (roll == 0) {
                const QString inputs = m_pulse->pactl({ "list", "sink-inputs" });
                for (const char *property : { "application.name = \"Tamakoro\"",
                                              "application.icon_name = \"" TAMAKORO_APP_ID "\"",
                                              "application.id = \"" TAMAKORO_APP_ID "\"", "media.role = \"game\"" })
                    QVERIFY2(inputs.contains(QLatin1String(property)), property);
            }
            engine->stop();
            // Corked on the way back from stop(); the server may hear of it
            // a moment after.
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 0, 1000);
            // Silence at once, but for what the recorder itself still had.
            QTest::qWait(60);
            QCOMPARE(recorder->level(200), 0);
            recorder.reset();
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->sinkState(), QStringLiteral("SUSPENDED"), 5000);
        }
    }

    // The server goes away and comes back, or is not there at first: the
    // engine knows at once that it is gone, and every roll once it is back
    // is heard at the sink, without anything done by the caller but rolls.
    void musicComesBack_data()
    {
        QTest::addColumn<bool>("upAtStart");
        QTest::addColumn<bool>("goesAwayWhilePlaying");
        QTest::newRow("server restarts during a roll") << true << true;
        QTest::newRow("server restarts between rolls") << true << false;
        QTest::newRow("no server at start, one later") << false << false;
    }

    void musicComesBack()
    {
        QFETCH(bool, upAtStart);
        QFETCH(bool, goesAwayWhilePlaying);
        if (!serverReady(upAtStart))
            return;
        bool found = false;
        const auto engine = startedEngine({}, &found);
        QVERIFY(engine);
        QCOMPARE(found && m_pulse->hasClient(QStringLiteral("Tamakoro")), upAtStart);

        if (upAtStart) {
            Recorder recorder(*m_pulse);
            engine->play(LongMusic);
            QVERIFY(recorder.level(300) > Audible);
            if (!goesAwayWhilePlaying)
                engine->stop();
            m_pulse->stop();
            QTRY_VERIFY_WITH_TIMEOUT(!engine->hasAudio(), 200);
        }
        QVERIFY(m_pulse->start());
        Recorder recorder(*m_pulse);
        if (goesAwayWhilePlaying) {
            // The roll goes on, and its music comes back in it.
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 1, 3000);
            QVERIFY(recorder.level(300) > Audible);
            engine->stop();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_pulse->hasClient(QStringLiteral("Tamakoro")), 3000);
        }
        for (int roll = 0; roll < 6; ++roll) {
            engine->play(LongMusic);
            const int level = recorder.level(300);
            QVERIFY2(level > Audible, qPrintable(QStringLiteral("roll %1 after the restart: level %2").arg(roll).arg(level)));
            engine->stop();
            QTRY_COMPARE_WITH_TIMEOUT(m_pulse->runningStreams(), 0, 1000);
        }
        QVERIFY(engine->hasAudio());
    }

    // A server that does not answer: playing, stopping and the engine's end
    // go on regardless.
    void playAndStopNeverWaitForTheServer()
    {
        if (!serverReady())
            return;
        auto engine = startedEngine();
        QVERIFY(engine && engine->hasAudio());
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

    // Without any output a roll plays silently, and the next roll tries again.
    void noOutputPlaysSilently()
    {
        FakeServer server;
        server.up = false;
        bool found = true;
        const auto engine = startedEngine(fakeOpener(server), &found);
        QVERIFY(engine && !found);
        QVERIFY(!engine->hasAudio());
        engine->play(LongMusic);
        QVERIFY(engine->isPlaying());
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
