#include "Caller.h"
#include "FakeOutput.h"
#include "FluidEngine.h"
#include "Frm_Bingo.h"
#include "MidiBuilder.h"
#include "MidiPlayer.h"
#include "ResidentMemory.h"
#include "TestFiles.h"
#include "WidgetTestMain.h"

#include <QPixmapCache>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' allocator interface, which GCC installs no header for.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif


namespace {

int warnings = 0;
QtMessageHandler previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt's offscreen platform says this of each message box shown: it has
    // no window system to hand the box's size hints to.
    const bool offscreenBox = message == QLatin1String("This plugin does not support propagateSizeHints()");
    if (type != QtDebugMsg && type != QtInfoMsg && !offscreenBox)
        ++warnings;
    previousHandler(type, context, message);
}

// Waits for the music thread to have started or stopped the music's stream,
// so that every roll plays it and every draw stops it.
bool musicPlays(const PulledOutput &output, bool playing)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output.streaming() != playing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return output.streaming() == playing;
}

// The memory the run holds. AddressSanitizer keeps what is freed in its
// quarantine and gives pages back by rules of its own, so that its resident
// memory comes and goes with the timing of the run; what its allocator
// counts as allocated is what the game holds.
qint64 heldBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return residentBytes();
#endif
}

} // namespace

// Many games in a row, with the music on and the timers fired by hand: the
// memory must settle and nothing may complain. TAMAKORO_SOAK_CYCLES sets the
// number of roll/draw cycles (10,000 by default).
class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void manyGames()
    {
        const int cycles = qEnvironmentVariableIsSet("TAMAKORO_SOAK_CYCLES")
            ? qEnvironmentVariableIntValue("TAMAKORO_SOAK_CYCLES") : 10'000;
        // Memory is measured from here on: a tenth of the way, at most the
        // thousandth cycle, and never before the first.
        const int settled = std::clamp(cycles / 10, 1, 1'000);
        WorkingFolder folder;
        QVERIFY(folder.entered());
        QVERIFY(writeFile(QStringLiteral("BGM.mid"), MidiBuilder::melody(200)));

        // The test renders the music's blocks itself, as the audio thread
        // would, a few a tick.
        PulledOutput *output = nullptr;
        auto engine = std::make_unique<FluidEngine>(pulledOpener(output));
        QVERIFY(engine->loadSoundFont());
        QVERIFY(engine->startAudio());
        // The window's own random source; every box answered Yes or Ok.
        const OfferedSynth synth(std::move(engine));
        BoxAnswerer boxes;
        Frm_Bingo window;
        // The player prepares as at the window's first paint; the window is
        // not shown, so that the run measures the game and not the painting.
        window.findChild<MidiPlayer *>()->prepare();
        QVERIFY(QTest::qWaitFor([&] { return synth.asked(); }, 5000));
        QVERIFY(synth.found());
        auto *start = window.findChild<QPushButton *>(QStringLiteral("Btn_Start"));
        auto *reset = window.findChild<QPushButton *>(QStringLiteral("Btn_Reset"));
        auto *roll = window.findChild<QTimer *>(QStringLiteral("Timer1"));
        auto *blink = window.findChild<QTimer *>(QStringLiteral("Timer2"));
        int draws = 0;

        // Qt may keep each message box's icon, scaled anew, in its pixmap
        // cache, which then fills towards its limit over the run's boxes
        // (docs/outside-programs.md): Qt's cache, not the game's memory, so
        // the run goes without it.
        QPixmapCache::setCacheLimit(0);
        previousHandler = qInstallMessageHandler(countWarnings);
        float left[64], right[64];
        qint64 settledBytes = 0;
        int drawsThisGame = 0;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            start->click();
            QVERIFY(musicPlays(*output, true));
            for (int i = 0; i < 3; ++i) {
                tick(roll);
                output->pull(left, right, 64);
            }
            if (cycle % 97 == 0) {
                reset->click(); // in the middle of a roll
                drawsThisGame = 0;
                QVERIFY(musicPlays(*output, false));
            } else {
                start->click();
                QVERIFY(musicPlays(*output, false));
                ++draws;
                tick(blink);
                tick(blink);
                // A game ends with its 75th draw and its end box.
                if (++drawsThisGame == 75) {
                    reset->click();
                    drawsThisGame = 0;
                }
            }
            // What the boxes showed is for other tests; the soak lets it go.
            boxes.boxes.clear();
            if (cycle % 100 == 0)
                QCoreApplication::processEvents();
            if (cycle == settled)
                settledBytes = heldBytes();
        }
        QCoreApplication::processEvents();
        const qint64 growth = heldBytes() - settledBytes;
        qInstallMessageHandler(previousHandler);

        qInfo("%d cycles, %d draws; the memory held grew by %lld KiB from cycle %d to the end",
              cycles, draws, growth / 1024, settled);
        QCOMPARE(warnings, 0);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's shadow memory and access history grow with the
        // run itself; the plain build measures the game's own growth.
        return;
#endif
        QVERIFY2(growth < 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
    }
};

TAMAKORO_WIDGET_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
