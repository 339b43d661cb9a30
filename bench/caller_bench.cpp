// Measures the real caller window in one of its modes, printing one figure a
// line for bench/run.py:
//   caller_bench startup | memory | handlers | onset | timing | cpu | voice | unvoiced  [SOUNDFONT [ROLLS [MS]]]
// Runs in a folder with a BGM.mid, on a real display and sound server, with
// the system's General MIDI soundfont or the one given, as FluidSynth's
// default. ROLLS sets how many
// rolls the handlers, onset and voice modes make after the engine is ready, MS how
// long the onset mode's rolls last after their first sound.
#include "Application.h"
#include "AudioTap.h"
#include "BoxAnswerer.h"
#include "DefaultSoundFont.h"
#include "FirstPaint.h"
#include "Frm_Bingo.h"
#include "ResidentMemory.h"
#include "Voice.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keeps the event loop running until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    const long long end = FirstPaint::nowNs() + ms * 1'000'000LL;
    while (!condition()) {
        if (FirstPaint::nowNs() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        wait(1);
    }
    return true;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time so far of the sound server's processes, every thread, in
// seconds: the processes are named in TAMAKORO_BENCH_SERVER_PIDS.
double serverCpuSeconds()
{
    long long ns = 0;
    const QList<QByteArray> pids = qgetenv("TAMAKORO_BENCH_SERVER_PIDS").split(' ');
    for (const QByteArray &pid : pids) {
        if (pid.isEmpty())
            continue;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(QString::fromLatin1(pid));
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
            if (schedstat.open(QIODevice::ReadOnly))
                ns += schedstat.readAll().split(' ').value(0).toLongLong();
        }
    }
    return double(ns) / 1e9;
}

// CPU time per second of wall time over `ms`, as a fraction of one core: the
// program's and, after it, the sound server's.
QByteArray cpuShare(int ms)
{
    const double cpu = cpuSeconds(), server = serverCpuSeconds();
    const long long start = FirstPaint::nowNs();
    wait(ms);
    const double seconds = double(FirstPaint::nowNs() - start) / 1e9;
    return QByteArray::number((cpuSeconds() - cpu) / seconds, 'f', 6) + ' '
        + QByteArray::number((serverCpuSeconds() - server) / seconds, 'f', 6);
}

// Waits for the music thread to have its synthesizer and its stream on the
// sound server, which it opens once its soundfont is in.
void waitForEngine()
{
    if (!waitFor([] { return AudioTap::streamReady(); }, 10'000)) {
        std::printf("error no audio output\n");
        std::exit(1);
    }
}

void recordTicks(QTimer *timer, const char *name, int ms)
{
    QList<long long> ticks;
    auto connection = QObject::connect(timer, &QTimer::timeout, [&] { ticks << FirstPaint::nowNs(); });
    wait(ms);
    QObject::disconnect(connection);
    for (long long t : ticks)
        std::printf("%s %lld\n", name, t);
}

// Start as the host presses it: a click on the button, which runs the
// window's handler before it returns. The end box is answered at once; a
// click that opens it is timed until it is up, which leaves out the time a
// host takes to dismiss it.
struct StartButton
{
    explicit StartButton(Frm_Bingo &window)
        : button(window.findChild<QPushButton *>(QStringLiteral("Btn_Start")))
    {
        boxes.answer = QMessageBox::Ok;
        boxes.shown = [this](QMessageBox *) { boxUp = FirstPaint::nowNs(); };
    }

    void click() { button->click(); }
    long long timedClick()
    {
        boxUp = 0;
        const long long start = FirstPaint::nowNs();
        button->click();
        return (boxUp ? boxUp : FirstPaint::nowNs()) - start;
    }

    QPushButton *button;
    BoxAnswerer boxes;
    long long boxUp = 0;
};

void run(const QByteArray &mode, int rolls, int rollMs, Frm_Bingo &window)
{
    StartButton start(window);
    if (mode == "memory") {
        waitForEngine();
        wait(1000);
        std::printf("idle %lld\n", residentBytes());
        start.click();
        wait(10000);
        std::printf("playing %lld\n", residentBytes());
    } else if (mode == "handlers") {
        // The first roll comes straight after start-up, while the music
        // thread loads the synthesizer; the rest are a game's worth of rolls
        // (none with ROLLS 0, for the first roll alone).
        std::printf("first-start %lld\n", start.timedClick());
        wait(200);
        std::printf("first-stop %lld\n", start.timedClick());
        if (rolls > 0)
            waitForEngine();
        for (int i = 0; i < rolls; ++i) {
            wait(40);
            std::printf("start %lld\n", start.timedClick());
            wait(120);
            std::printf("stop %lld\n", start.timedClick());
        }
    } else if (mode == "onset") {
        waitForEngine();
        std::printf("period %d %d\n", AudioTap::periodFrames(), AudioTap::sampleRate());
        // The first roll as soon as the engine is ready; then, after every
        // third draw, a rest of two seconds, in which the sound server lets
        // its sink suspend (the bench's sinks after a second idle), and
        // after the others a tenth of a second.
        for (int i = 0; i < rolls; ++i) {
            if (i > 0)
                wait(i % 3 == 0 ? 2000 : 100);
            AudioTap::reset();
            const long long started = FirstPaint::nowNs();
            start.click();
            waitFor([&] { return AudioTap::firstSound() != 0; }, 2000);
            wait(rollMs);
            const long long stopped = FirstPaint::nowNs();
            start.click();
            waitFor([&] { return AudioTap::corked() != 0; }, 2000);
            std::printf("onset %lld\nrelease %lld\n", AudioTap::firstSound() - started, AudioTap::corked() - stopped);
            std::printf("started %lld\nstopped %lld\n", started, stopped);
        }
    } else if (mode == "voice" || mode == "unvoiced") {
        // The calls spoken aloud, through the voice that --speak loads, a
        // few seconds apart; the rolls without music, so that the sink
        // hears the voice alone. Unvoiced, the same draws without the voice,
        // closer together, since nothing is said between them.
        waitForEngine();
        window.findChild<QCheckBox *>(QStringLiteral("Check1"))->click();
        const bool voiced = mode == "voice";
        if (voiced) {
            // The voice, made with the window, connects as the window comes
            // up, and Qt's engine lists every voice of every module then:
            // with espeak-ng that took over 3 s here, in which a call waits.
            wait(10000);
        }
        for (int i = 0; i < rolls; ++i) {
            start.click();
            wait(300);
            const long long drawn = FirstPaint::nowNs();
            std::printf("stop %lld\n", start.timedClick());
            std::printf("drawn %lld\n", drawn);
            wait(voiced ? 2500 : 200);
        }
    } else if (mode == "timing") {
        waitForEngine();
        start.click();
        recordTicks(window.findChild<QTimer *>(QStringLiteral("Timer1")), "roll", 10'000);
        start.click();
        recordTicks(window.findChild<QTimer *>(QStringLiteral("Timer2")), "blink", 10'000);
    } else if (mode == "cpu") {
        waitForEngine();
        std::printf("period %d %d\n", AudioTap::periodFrames(), AudioTap::sampleRate());
        wait(1000);
        std::printf("idle %s\n", cpuShare(5000).constData());
        start.click();
        wait(500);
        std::printf("rolling %s\n", cpuShare(5000).constData());
        start.click();
        std::printf("blinking %s\n", cpuShare(5000).constData());
        // The same roll without music: what the window alone costs.
        window.findChild<QCheckBox *>(QStringLiteral("Check1"))->click();
        start.click();
        std::printf("rolling-silent %s\n", cpuShare(5000).constData());
        start.click();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    const QByteArray mode = argc > 1 ? argv[1] : "startup";
    const int rolls = argc > 3 ? QByteArray(argv[3]).toInt() : mode == "onset" ? 45 : mode == "voice" || mode == "unvoiced" ? 30 : 74;
    const int rollMs = argc > 4 ? QByteArray(argv[4]).toInt() : 400;

    if (argc > 2)
        DefaultSoundFont::set(argv[2]);
    // The calls spoken aloud, through the voice that --speak loads.
    std::unique_ptr<Voice> voice;
    if (mode == "voice" && !(voice = Voice::system())) {
        std::printf("error no voice\n");
        return 1;
    }
    Frm_Bingo window(std::move(voice));
    new FirstPaint(&window, [&] {
        // Posted anew, so that what the window posted while painting (the
        // start of the synthesizer's preparation) comes first, as it does
        // in the program's own event loop.
        QTimer::singleShot(0, [&] {
            run(mode, rolls, rollMs, window);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    window.show();
    return app.exec();
}
