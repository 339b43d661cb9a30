#include "FakeOutput.h"
#include "FluidEngine.h"
#include "MidiBuilder.h"
#include "Watchdog.h"

#include <QTest>

#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Whether the engine's music reaches the fake server within the time an
// output takes to be found failed and opened again, with room to spare.
bool musicArrives(FakeServer &server)
{
    const int before = server.audibleBlocks;
    return QTest::qWaitFor([&] { return server.audibleBlocks > before + 10; }, 8000);
}

const QByteArray LongMusic = MidiBuilder::melody(400);

} // namespace

class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    // The sound server goes away and comes back, or is not there at first:
    // the music comes back without anything done by the caller but rolls.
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
        FakeServer server;
        server.up = upAtStart;
        FluidEngine engine(fakeOpener(server));
        QVERIFY(engine.loadSoundFont());
        QCOMPARE(engine.startAudio(), upAtStart);
        QCOMPARE(engine.hasAudio(), upAtStart);

        if (upAtStart) {
            engine.play(LongMusic);
            QVERIFY(musicArrives(server));
            if (!goesAwayWhilePlaying)
                engine.stop();
            server.goAway();
            QTest::qWait(300);
            server.up = true;
        } else {
            engine.play(LongMusic); // a roll while there is no output: silent
            QTest::qWait(300);
            QCOMPARE(server.audibleBlocks.load(), 0);
            engine.stop();
            server.up = true;
        }
        if (!goesAwayWhilePlaying)
            engine.play(LongMusic);
        QVERIFY(musicArrives(server));
        QVERIFY(engine.hasAudio());
    }

    void noOutputEverPlaysSilently()
    {
        FakeServer server;
        server.up = false;
        FluidEngine engine(fakeOpener(server));
        QVERIFY(engine.loadSoundFont());
        QVERIFY(!engine.startAudio());
        engine.play(LongMusic);
        QVERIFY(engine.isPlaying());
        // Tried again while there is none.
        QVERIFY(QTest::qWaitFor([&] { return server.opens >= 3; }, 5000));
        engine.stop();
        QVERIFY(!engine.hasAudio());
    }

    // Opening an output can hang (a sound server that does not answer):
    // playing and stopping go on regardless, as does the engine's end.
    void playAndStopNeverWaitForAnOpeningOutput()
    {
        FakeServer server;
        FluidEngine engine(fakeOpener(server));
        QVERIFY(engine.loadSoundFont());
        QVERIFY(engine.startAudio());
        server.hangOpens = true;
        server.goAway();
        engine.play(LongMusic); // music finds the output failed
        QVERIFY(QTest::qWaitFor([&] { return server.opens >= 2; }, 5000)); // the keeper is stuck in an open

        Watchdog watchdog(2s, "play or stop waited for an output being opened");
        for (int roll = 0; roll < 20; ++roll) {
            engine.play(LongMusic);
            engine.stop();
        }
        server.hangOpens = false;
    }

    // Engines made and destroyed while their outputs run the callback, with
    // and without music, at random moments; for the sanitizers above all.
    void destroyedWhileTheOutputRuns_data()
    {
        QTest::addColumn<bool>("pulse");
        QTest::addColumn<int>("engines");
        QTest::newRow("fake output") << false << 60;
        QTest::newRow("PulseAudio") << true << 4;
    }

    void destroyedWhileTheOutputRuns()
    {
        QFETCH(bool, pulse);
        QFETCH(int, engines);
        if (pulse && qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no sound server of the test's own (PULSE_SERVER is unset)");
        FakeServer server;
        std::mt19937 random(1234);
        for (int i = 0; i < engines; ++i) {
            auto engine = pulse ? std::make_unique<FluidEngine>()
                                : std::make_unique<FluidEngine>(fakeOpener(server));
            if (pulse)
                QVERIFY(engine->loadSoundFont());
            QVERIFY(engine->startAudio());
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
