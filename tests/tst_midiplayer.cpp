#include "ChildProcesses.h"
#include "CountingEngine.h"
#include "DefaultSoundFont.h"
#include "MidiBuilder.h"
#include "MidiFile.h"
#include "MidiPlayer.h"
#include "FakeOutput.h"
#include "FluidEngine.h"
#include "OfferedSynth.h"
#include "TestFiles.h"
#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

constexpr int Block = 64;

// Renders `seconds` of audio block by block, as the audio output would.
struct Rendered
{
    std::vector<float> left, right;

    double rms(qsizetype from = 0, qsizetype to = -1) const
    {
        to = to < 0 ? qsizetype(left.size()) : qMin(to, qsizetype(left.size()));
        double sum = 0;
        for (qsizetype i = from; i < to; ++i)
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        return to > from ? std::sqrt(sum / double(2 * (to - from))) : 0.0;
    }

    bool silent() const
    {
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] != 0.0f || right[i] != 0.0f)
                return false;
        }
        return true;
    }

    // The first frame louder than a whisper, or -1.
    qsizetype onset() const
    {
        for (size_t i = 0; i < left.size(); ++i) {
            if (std::abs(left[i]) > 1e-3f || std::abs(right[i]) > 1e-3f)
                return qsizetype(i);
        }
        return -1;
    }
};

Music music(const QByteArray &bytes)
{
    const Music parsed = MidiFile::parse(bytes);
    if (parsed.isEmpty())
        qFatal("a test's music is not a playable file");
    return parsed;
}

// What the engine loads when it is given no soundfont.
constexpr char SystemSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

// An engine on an output whose blocks the test renders. It loads
// `soundFont`, given as FluidSynth's default soundfont in the settings the
// engine makes as it is made, or with none the system's; the engines made
// after it get the system's again.
struct PulledEngine
{
    explicit PulledEngine(const QString &soundFont = {})
    {
        DefaultSoundFont::set(QFile::encodeName(soundFont));
        engine = std::make_unique<FluidEngine>(pulledOpener(output));
        DefaultSoundFont::set({});
        loaded = engine->loadSoundFont();
        if (!engine->startAudio() || !output)
            qFatal("no pulled output");
    }

    PulledOutput *output = nullptr;
    std::unique_ptr<FluidEngine> engine;
    bool loaded = false;
};

PulledEngine loadedEngine()
{
    PulledEngine pulled;
    if (!pulled.loaded)
        qFatal("the system's General MIDI soundfont is missing");
    return pulled;
}

// Renders `seconds` of audio block by block, as the audio output would.
Rendered render(PulledOutput &output, double seconds)
{
    Rendered out;
    const int frames = int(seconds * output.sampleRate()) / Block * Block;
    out.left.resize(frames);
    out.right.resize(frames);
    for (int i = 0; i < frames; i += Block)
        output.pull(out.left.data() + i, out.right.data() + i, Block);
    return out;
}

// What the window does at a roll (Open and Play FileName) and at a draw.
void begin(MidiPlayer &player, const QString &file)
{
    player.setFileName(file);
    player.setCommand(QStringLiteral("Open"));
    player.setCommand(QStringLiteral("Play"));
}

void end(MidiPlayer &player)
{
    player.setCommand(QStringLiteral("Stop"));
    player.setCommand(QStringLiteral("Close"));
}

// A player on an engine that counts what it is asked, with the system's
// soundfont and an output whose blocks the test renders: the engine its
// synthesizer module offers (OfferedSynth.h), which the player prepares at
// once, as the window has it prepare once it is up.
struct CountedPlayer
{
    CountedPlayer()
    {
        PulledEngine pulled = loadedEngine();
        output = pulled.output;
        synth = std::make_unique<OfferedSynth>(std::make_unique<CountingEngine>(std::move(pulled.engine), calls));
        player = std::make_unique<MidiPlayer>();
        player->prepare();
    }

    EngineCalls calls;
    PulledOutput *output = nullptr;
    std::unique_ptr<OfferedSynth> synth;
    std::unique_ptr<MidiPlayer> player; // last: its music thread counts in `calls`
};

// An engine with the system's soundfont on a fake output of `server`.
std::unique_ptr<FluidEngine> engineOnFakeOutput(FakeServer &server)
{
    auto engine = std::make_unique<FluidEngine>(fakeOpener(server));
    if (!engine->loadSoundFont() || !engine->startAudio())
        qFatal("no soundfont or no fake output");
    return engine;
}

// Renders `seconds` of the music as FluidSynth plays it on its own, with the
// settings `like` has, but for the whole soundfont read at once.
Rendered renderAlone(fluid_settings_t *like, const QByteArray &midi, double seconds)
{
    struct Copy
    {
        fluid_settings_t *from, *to;
    };
    std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(new_fluid_settings(),
                                                                                 delete_fluid_settings);
    Copy copy{ like, settings.get() };
    fluid_settings_foreach(like, &copy, [](void *data, const char *name, int type) {
        const auto *c = static_cast<Copy *>(data);
        if (type == FLUID_NUM_TYPE) {
            double value;
            if (fluid_settings_getnum(c->from, name, &value) == FLUID_OK)
                fluid_settings_setnum(c->to, name, value);
        } else if (type == FLUID_INT_TYPE) {
            int value;
            if (fluid_settings_getint(c->from, name, &value) == FLUID_OK)
                fluid_settings_setint(c->to, name, value);
        } else if (type == FLUID_STR_TYPE) {
            char *value = nullptr;
            if (fluid_settings_dupstr(c->from, name, &value) == FLUID_OK && value)
                fluid_settings_setstr(c->to, name, value);
            fluid_free(value);
        }
    });
    fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 0);
    std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)> synth(new_fluid_synth(settings.get()),
                                                                        delete_fluid_synth);
    std::unique_ptr<fluid_player_t, decltype(&delete_fluid_player)> player(nullptr, delete_fluid_player);
    Rendered out;
    double rate = 0;
    fluid_settings_getnum(settings.get(), "synth.sample-rate", &rate);
    if (!synth || fluid_synth_sfload(synth.get(), SystemSoundFont, 1) < 0)
        return out;
    player.reset(new_fluid_player(synth.get()));
    if (!player || fluid_player_add_mem(player.get(), midi.constData(), size_t(midi.size())) != FLUID_OK
        || fluid_player_play(player.get()) != FLUID_OK)
        return out;
    const int frames = int(seconds * rate) / Block * Block;
    out.left.resize(frames);
    out.right.resize(frames);
    for (int i = 0; i < frames; i += Block)
        fluid_synth_write_float(synth.get(), Block, out.left.data() + i, 0, 1, out.right.data() + i, 0, 1);
    return out;
}

// What a thread of this process has read from files (and pipes) so far.
qint64 bytesRead(pid_t thread)
{
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(thread));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The link wraps FluidSynth's player calls (tests/CMakeLists.txt). While a
// Watch lives, each call holds on for a moment before it returns, and an
// audio block rendered wholly within one call is counted: the synthesizer's
// lock must keep the audio thread out, since the player's timer is on the
// list of timers that every block walks. (A block is judged by the calls
// begun and ended before and after its rendering: one that merely ended
// as a call began, or waited for a call's lock, is not counted.)
// refuseMusic makes FluidSynth refuse a player's music, as it does when it
// cannot take a copy. `live` is the player made last and not deleted yet.
namespace PlayerCalls {
std::atomic<bool> watched{ false };
std::atomic<int> begun{ 0 }, ended{ 0 };
std::atomic<int> blocksDuringCalls{ 0 };
std::atomic<bool> refuseMusic{ false };
std::atomic<fluid_player_t *> live{ nullptr };

struct Watch
{
    Watch() { blocksDuringCalls = 0; watched = true; }
    ~Watch() { watched = false; refuseMusic = false; }
};

class Call
{
public:
    Call() : m_watched(watched)
    {
        if (m_watched)
            ++begun;
    }
    ~Call()
    {
        if (!m_watched)
            return;
        std::this_thread::sleep_for(2ms);
        ++ended;
    }

private:
    const bool m_watched;
};

// Calls begun and ended before a block, for counting it after.
struct BlockWatch
{
    int begunBefore = 0, endedBefore = 0;
    void before()
    {
        endedBefore = ended;
        begunBefore = begun;
    }
    void after()
    {
        if (begunBefore > endedBefore && begun == begunBefore && ended == endedBefore)
            ++blocksDuringCalls;
    }
};
} // namespace PlayerCalls

// The link also wraps FluidSynth's pinning: how many times each synthesizer
// holds each preset pinned, as FluidSynth answered, and the presets whose
// samples it is made to fail to read, as when the soundfont file is gone.
namespace Pins {
std::mutex lock;
std::map<fluid_synth_t *, std::map<Preset, int>> held; // lock
std::set<Preset> unreadable;                            // lock
// Run once, before the next preset's samples are read; outside the lock.
std::function<void()> beforeNextPin;                    // lock

// What the synthesizers alive hold.
std::set<Preset> pinned()
{
    std::lock_guard guard(lock);
    std::set<Preset> all;
    for (const auto &[synth, presets] : held) {
        for (const auto &[preset, count] : presets) {
            if (count != 0)
                all.insert(preset);
        }
    }
    return all;
}

// Whether a preset was pinned twice over, or unpinned more than pinned.
bool miscounted()
{
    std::lock_guard guard(lock);
    for (const auto &[synth, presets] : held) {
        for (const auto &[preset, count] : presets) {
            if (count < 0 || count > 1)
                return true;
        }
    }
    return false;
}

void makeUnreadable(const std::set<Preset> &presets)
{
    std::lock_guard guard(lock);
    unreadable = presets;
}
} // namespace Pins

// And the making of synthesizers: the settings of the one made last.
namespace Synths {
std::atomic<fluid_settings_t *> lastSettings{ nullptr };
} // namespace Synths

// Music is what a loud melody gives; silence is exactly zero.
constexpr double Audible = 0.001;

// The music log's warnings while this lives, from any thread.
class MusicLog
{
public:
    MusicLog()
    {
        std::lock_guard guard(lock());
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tamakoro.music.warning=true"));
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            if (qstrcmp(context.category, "tamakoro.music") != 0)
                return;
            std::lock_guard guard(lock());
            lines() << message;
        });
    }
    ~MusicLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    MusicLog(const MusicLog &) = delete;
    MusicLog &operator=(const MusicLog &) = delete;

    QStringList take()
    {
        std::lock_guard guard(lock());
        return std::exchange(lines(), {});
    }

private:
    static std::mutex &lock() { static std::mutex m; return m; }
    static QStringList &lines() { static QStringList l; return l; }
    QtMessageHandler m_previous = nullptr;
};


} // namespace

extern "C" {
fluid_player_t *__real_new_fluid_player(fluid_synth_t *synth);
void __real_delete_fluid_player(fluid_player_t *player);
int __real_fluid_player_add_mem(fluid_player_t *player, const void *buffer, size_t length);
int __real_fluid_player_set_loop(fluid_player_t *player, int loop);
int __real_fluid_player_play(fluid_player_t *player);

int __real_fluid_synth_pin_preset(fluid_synth_t *synth, int id, int bank, int program);
int __real_fluid_synth_unpin_preset(fluid_synth_t *synth, int id, int bank, int program);
void __real_delete_fluid_synth(fluid_synth_t *synth);
fluid_synth_t *__real_new_fluid_synth(fluid_settings_t *settings);

fluid_synth_t *__wrap_new_fluid_synth(fluid_settings_t *settings)
{
    Synths::lastSettings = settings;
    return __real_new_fluid_synth(settings);
}

fluid_player_t *__wrap_new_fluid_player(fluid_synth_t *synth)
{
    PlayerCalls::Call call;
    fluid_player_t *player = __real_new_fluid_player(synth);
    PlayerCalls::live = player;
    return player;
}

void __wrap_delete_fluid_player(fluid_player_t *player)
{
    PlayerCalls::Call call;
    fluid_player_t *expected = player;
    PlayerCalls::live.compare_exchange_strong(expected, nullptr);
    __real_delete_fluid_player(player);
}

int __wrap_fluid_synth_pin_preset(fluid_synth_t *synth, int id, int bank, int program)
{
    std::function<void()> before;
    {
        std::lock_guard guard(Pins::lock);
        before.swap(Pins::beforeNextPin);
    }
    if (before)
        before();
    std::lock_guard guard(Pins::lock);
    if (Pins::unreadable.count({ bank, program }))
        return FLUID_FAILED;
    const int result = __real_fluid_synth_pin_preset(synth, id, bank, program);
    if (result == FLUID_OK)
        ++Pins::held[synth][{ bank, program }];
    return result;
}

int __wrap_fluid_synth_unpin_preset(fluid_synth_t *synth, int id, int bank, int program)
{
    std::lock_guard guard(Pins::lock);
    const int result = __real_fluid_synth_unpin_preset(synth, id, bank, program);
    if (result == FLUID_OK)
        --Pins::held[synth][{ bank, program }];
    return result;
}

void __wrap_delete_fluid_synth(fluid_synth_t *synth)
{
    {
        std::lock_guard guard(Pins::lock);
        Pins::held.erase(synth);
    }
    __real_delete_fluid_synth(synth);
}

int __wrap_fluid_player_add_mem(fluid_player_t *player, const void *buffer, size_t length)
{
    PlayerCalls::Call call;
    return PlayerCalls::refuseMusic ? FLUID_FAILED : __real_fluid_player_add_mem(player, buffer, length);
}

int __wrap_fluid_player_set_loop(fluid_player_t *player, int loop)
{
    PlayerCalls::Call call;
    return __real_fluid_player_set_loop(player, loop);
}

int __wrap_fluid_player_play(fluid_player_t *player)
{
    PlayerCalls::Call call;
    return __real_fluid_player_play(player);
}

}

namespace {

// What the live player says of itself, FLUID_PLAYER_DONE when there is none;
// for a test whose own thread calls the engine, which makes and deletes
// players there.
int playerStatus()
{
    fluid_player_t *player = PlayerCalls::live;
    return player ? fluid_player_get_status(player) : FLUID_PLAYER_DONE;
}

} // namespace

class TestMidiPlayer : public QObject
{
    Q_OBJECT

private slots:
    void playIsAudibleAndStopIsSilentAtOnce()
    {
        auto [output, engine, loaded] = loadedEngine();
        QVERIFY(render(*output, 0.2).silent());
        engine->play(music(MidiBuilder::melody(8)));
        QVERIFY(output->streaming());
        QCOMPARE(playerStatus(), FLUID_PLAYER_PLAYING);
        QVERIFY(render(*output, 0.5).rms() > Audible);

        engine->stop();
        QVERIFY(!output->streaming());
        QCOMPARE(PlayerCalls::live.load(), nullptr);
        // Not even a release: the very next block is zero.
        QVERIFY(render(*output, 0.5).silent());
    }

    void silentMutesFromTheNextBlock()
    {
        auto [output, engine, loaded] = loadedEngine();
        engine->play(music(MidiBuilder::melody(16)));
        QVERIFY(render(*output, 0.3).rms() > Audible);
        engine->setSilent(true);
        QVERIFY(render(*output, 0.5).silent());
        QCOMPARE(playerStatus(), FLUID_PLAYER_PLAYING);
        QVERIFY(output->streaming());
        engine->setSilent(false);
        QVERIFY(render(*output, 0.5).rms() > Audible);

        // The music goes on underneath: a tune that ends while muted is
        // over when the sound comes back.
        engine->play(music(MidiBuilder::melody(4))); // a second
        QVERIFY(render(*output, 0.3).rms() > Audible);
        engine->setSilent(true);
        QVERIFY(render(*output, 2.7).silent());
        engine->setSilent(false);
        QVERIFY(render(*output, 1.0).rms() < Audible / 20);
    }

    void playStartsFromTheBeginning()
    {
        auto [output, engine, loaded] = loadedEngine();
        const Music song = music(MidiBuilder::melody(16, 480)); // half a second of lead-in
        const qsizetype expected = output->sampleRate() / 2;

        engine->play(song);
        const qsizetype first = render(*output, 1.5).onset();
        engine->stop();
        engine->play(song);
        const qsizetype second = render(*output, 1.5).onset();

        // The piano's attack takes a few milliseconds to pass the threshold.
        QVERIFY2(first > expected - Block && first < expected + expected / 50,
                 qPrintable(QString::number(first)));
        QCOMPARE(second, first);
    }

    void musicPlaysOnceAndDoesNotLoop()
    {
        auto [output, engine, loaded] = loadedEngine();
        engine->play(music(MidiBuilder::melody(2))); // half a second
        const Rendered out = render(*output, 6.0);
        const qsizetype second = output->sampleRate();
        QVERIFY(out.rms(0, second / 2) > Audible);
        // A loop would bring the notes again; past them and their release
        // there is next to nothing.
        QVERIFY(out.rms(3 * second, 6 * second) < Audible / 20);
        QCOMPARE(playerStatus(), FLUID_PLAYER_DONE);
    }

    void noSoundFontPlaysSilence()
    {
        // A collection without a single instrument: FluidSynth loads none.
        QTemporaryDir folder;
        const QString none = folder.filePath(QStringLiteral("none.sf2"));
        QVERIFY(writeFile(none, QByteArrayLiteral("RIFF\x04\0\0\0DLS ")));
        PulledEngine pulled(none);
        QVERIFY(!pulled.loaded);
        pulled.engine->play(music(MidiBuilder::melody(4)));
        QVERIFY(render(*pulled.output, 0.3).silent());
        pulled.engine->stop();
    }

    // The soundfont changed under the running program, as a package upgrade
    // in the evening does: after the player loaded it and before the first
    // roll, between rolls, or while a roll reads its samples. The roll goes
    // on: silent, with a line in the music log, when its instruments cannot
    // be read, and played when a valid file is there; once a valid file is
    // back, the next roll plays.
    void soundFontChangedUnderThePlayer_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("when");
        for (const char *when : { "before the first roll", "between rolls", "while samples are read" }) {
            for (const char *change : { "removed", "emptied", "truncated", "junk", "valid copy" })
                QTest::addRow("%s %s", change, when) << change << when;
        }
    }

    void soundFontChangedUnderThePlayer()
    {
        QFETCH(QString, change);
        QFETCH(QString, when);
        const bool plays = change == QLatin1String("valid copy");
        QTemporaryDir dir;
        const QString soundFont = dir.filePath(QStringLiteral("GM.sf2"));
        QVERIFY(QFile::copy(QString::fromLatin1(SystemSoundFont), soundFont));
        // A fresh copy renamed over the path, as a package manager puts a file.
        const auto replaceWithValid = [&] {
            const QString fresh = dir.filePath(QStringLiteral("GM.sf2.new"));
            return QFile::copy(QString::fromLatin1(SystemSoundFont), fresh)
                && std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(soundFont).constData()) == 0;
        };
        const auto changeIt = [&] {
            QFile file(soundFont);
            if (change == QLatin1String("removed"))
                return file.remove();
            if (change == QLatin1String("emptied"))
                return file.resize(0);
            if (change == QLatin1String("truncated"))
                return file.resize(file.size() / 2);
            if (change == QLatin1String("junk")) {
                QByteArray junk(64 * 1024, 0);
                for (int i = 0; i < junk.size(); ++i)
                    junk[i] = char((i * 7919 + 13) % 251);
                return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(junk) == junk.size();
            }
            return replaceWithValid();
        };
        using M = MidiBuilder;
        QByteArray notes;
        for (int channel : { 0, 9 })
            notes += M::vlq(0) + char(0x90 | channel) + char(60) + char(100) + M::vlq(960) + char(0x80 | channel) + char(60) + char(0);
        // The second roll's music needs instruments the first's did not.
        const FolderWithFile piano(M::melody(8));
        const FolderWithFile band(M::file({ M::vlq(0) + "\xC0\x28" + notes + M::endOfTrack() }));
        QVERIFY(piano.written() && band.written());

        EngineCalls calls;
        PulledEngine pulled(soundFont);
        QVERIFY(pulled.loaded);
        PulledOutput &output = *pulled.output;
        // The engine the player's synthesizer module offers, prepared as
        // the window has it prepared once it is up.
        const OfferedSynth synth(std::make_unique<CountingEngine>(std::move(pulled.engine), calls));
        MidiPlayer player;
        player.prepare();
        MusicLog log;
        int rolls = 0;
        Rendered heard;
        const auto roll = [&](const QString &file) {
            ++rolls;
            begin(player, file);
            QTRY_COMPARE(calls.plays.load(), rolls);
            heard = render(output, 1.0);
            end(player);
            QTRY_COMPARE(calls.stops.load(), rolls);
        };

        std::atomic<bool> changed{ false };
        if (when == QLatin1String("before the first roll")) {
            QVERIFY(changeIt());
        } else {
            roll(piano.path());
            QVERIFY(!QTest::currentTestFailed() && heard.rms() > Audible);
            if (when == QLatin1String("between rolls")) {
                QVERIFY(changeIt());
            } else {
                std::lock_guard guard(Pins::lock);
                Pins::beforeNextPin = [&] { changed = changeIt(); };
            }
        }
        log.take();
        roll(band.path());
        QVERIFY(!QTest::currentTestFailed());
        if (when == QLatin1String("while samples are read"))
            QVERIFY(changed);
        const QStringList lines = log.take();
        if (plays) {
            QVERIFY(heard.rms() > Audible);
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
        } else {
            QVERIFY(heard.silent());
            QVERIFY2(lines.join(u'\n').contains(QStringLiteral("cannot read the soundfont %1: the music is silent").arg(soundFont)),
                     qPrintable(lines.join(u'\n')));
        }

        // A valid file back: the next roll plays.
        QVERIFY(replaceWithValid());
        roll(band.path());
        QVERIFY(!QTest::currentTestFailed() && heard.rms() > Audible);
        QVERIFY(!Pins::miscounted());
    }

    // FluidSynth sets up the audio drivers it was built with at each new
    // settings; the engine plays through its own stream and FluidSynth's
    // ALSA driver, and sets up no other (SDL3's, in a FluidSynth built with
    // it, would call into SDL and complain in the music log that SDL was
    // not started).
    void onlyTheAudioDriverUsedIsSetUp()
    {
        auto [output, engine, loaded] = loadedEngine();
        QVERIFY(Synths::lastSettings.load());
        QByteArrayList drivers;
        fluid_settings_foreach(Synths::lastSettings.load(), &drivers, [](void *data, const char *name, int) {
            const QByteArrayList parts = QByteArray(name).split('.');
            // audio.DRIVER.SETTING, beside the settings of all (audio.driver, audio.periods...)
            auto *found = static_cast<QByteArrayList *>(data);
            if (parts.size() == 3 && parts[0] == "audio" && parts[1] != "file" && !found->contains(parts[1]))
                found->append(parts[1]);
        });
        QCOMPARE(drivers, QByteArrayList{ "alsa" });
    }

    // The commands as the window gives them, and what the engine does.
    void commands()
    {
        const FolderWithFile bgm(MidiBuilder::melody(16));
        QVERIFY(bgm.written());
        CountedPlayer counted;
        MidiPlayer &player = *counted.player;
        PulledOutput &output = *counted.output;
        const EngineCalls &calls = counted.calls;
        player.setFileName(bgm.path());

        player.setCommand(QStringLiteral("Play")); // not open yet: nothing
        player.setCommand(QStringLiteral("Open"));
        QVERIFY(render(output, 0.2).silent());
        player.setCommand(QStringLiteral("Play"));
        QTRY_COMPARE(calls.plays.load(), 1);
        QVERIFY(output.streaming());
        QVERIFY(render(output, 0.3).rms() > Audible);
        player.setCommand(QStringLiteral("Stop"));
        QTRY_COMPARE(calls.stops.load(), 1);
        QVERIFY(!output.streaming());
        QVERIFY(render(output, 0.2).silent());
        player.setCommand(QStringLiteral("Close"));
        player.setCommand(QStringLiteral("Play")); // closed: nothing
        // Stop and Close on a closed player do nothing.
        player.setCommand(QStringLiteral("Stop"));
        player.setCommand(QStringLiteral("Close"));

        // The file is read at each Play: one changed between rolls is the
        // one played.
        const QByteArray changed = MidiBuilder::melody(24);
        QVERIFY(writeFile(bgm.path(), changed));
        begin(player, bgm.path());
        QTRY_COMPARE(calls.plays.load(), 2);
        QCOMPARE(calls.lastPlayedSize.load(), changed.size());
        end(player);
        QTRY_COMPARE(calls.stops.load(), 2);
        QVERIFY(!output.streaming());

        player.setSilent(true);
        QTRY_VERIFY(calls.silent.load());
        player.setSilent(false);
        QTRY_VERIFY(!calls.silent.load());

        // Every job has run once the player is gone: the commands that do
        // nothing asked nothing of the engine.
        counted.player.reset();
        QCOMPARE(calls.plays.load(), 2);
        QCOMPARE(calls.stops.load(), 2);
    }

    // The window's thread reads nothing of the file, however large: "Open"
    // takes its name, and the music thread reads it at each Play.
    void openAndPlayReadNothingOnTheCallersThread()
    {
        const FolderWithFile bgm(MidiBuilder::melody(20'000));
        QVERIFY(bgm.written());
        const qint64 size = QFileInfo(bgm.path()).size();
        CountedPlayer counted;
        const pid_t caller = ::gettid();
        const qint64 before = bytesRead(caller);
        begin(*counted.player, bgm.path());
        const qint64 read = bytesRead(caller) - before;
        QTRY_COMPARE(counted.calls.plays.load(), 1);
        QCOMPARE(counted.calls.lastPlayedSize.load(), size);
        // What reading the counter itself costs, and nothing of the file.
        QVERIFY2(read < 4096, qPrintable(QStringLiteral("%1 bytes read of a %2-byte file").arg(read).arg(size)));
        end(*counted.player);
    }

    // The player loads its own build's synthesizer module and no other; a
    // refused one leaves the music silent and says why in the music log.
    // The player's load goes to the module of the row (OfferedSynth.h).
    void synthesizerModule_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("logged");
        QTest::newRow("this build") << TAMAKORO_SYNTH_MODULE << true << QString();
        QTest::newRow("another build") << TAMAKORO_FOREIGN_MODULE << false
                                       << "is from another build of Tamakoro (0.1+another-build, not";
        QTest::newRow("missing") << "/nonexistent/tamakoro-synth" << false << "no synthesizer: ";
    }

    void synthesizerModule()
    {
        QFETCH(QString, module);
        QFETCH(bool, loads);
        QFETCH(QString, logged);
        static QStringList messages;
        messages.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tamakoro.music.warning=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { messages << message; });
        bool loaded = false;
        {
            const OfferedSynth synth(module);
            {
                MidiPlayer player;
                player.prepare();
            }
            // The player is gone, and its music thread with it: the load has run.
            QVERIFY(synth.asked());
            loaded = synth.found();
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(loaded, loads);
        // What the music log says of the module; a loaded engine goes on
        // to say what it finds of the sound server, which the test has none of.
        const QStringList said = messages.filter(QStringLiteral("synthesizer"));
        if (logged.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(messages.join(u'\n')));
        else
            QVERIFY2(said.join(u'\n').contains(logged), qPrintable(messages.join(u'\n')));
    }

    // The rule the README gives for "no sound" shows why the music is
    // silent; without it the player prints nothing.
    void logShowsWhyThereIsNoMusic_data()
    {
        QTest::addColumn<bool>("withRule");
        QTest::newRow("the README's rule") << true;
        QTest::newRow("a normal run") << false;
    }

    void logShowsWhyThereIsNoMusic()
    {
        QFETCH(bool, withRule);
        QFile readme(QStringLiteral(TAMAKORO_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch rule
            = QRegularExpression(QStringLiteral("QT_LOGGING_RULES=\"([^\"]+)\"")).match(QString::fromUtf8(readme.readAll()));
        QVERIFY2(rule.hasMatch(), "the README gives no QT_LOGGING_RULES");

        const FolderWithFile bgm(MidiBuilder::melody(4));
        QVERIFY(bgm.written());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        // A desktop's locale: in another, Qt says that it switched to one.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        if (withRule)
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), rule.captured(1));
        // FluidSynth's default soundfont names a collection without a single
        // instrument.
        QTemporaryDir folder;
        const QString none = folder.filePath(QStringLiteral("none.sf2"));
        QVERIFY(writeFile(none, QByteArrayLiteral("RIFF\x04\0\0\0DLS ")));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TAMAKORO_PLAY_MUSIC), { none, bgm.path() });
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        const QString log = QString::fromLocal8Bit(child.readAllStandardError());
        if (withRule)
            QVERIFY2(log.contains(QStringLiteral("no soundfont at %1").arg(none)), qPrintable(log));
        else
            QVERIFY2(log.isEmpty(), qPrintable(log));
    }

    // Whatever music was prepared, played, stopped or replaced on the way,
    // the presets kept in memory are exactly those of the music played last.
    void pinnedPresetsAreTheLatestMusics_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("last");
        // a: two instruments and drums; b: drums and the default piano;
        // c: no notes at all.
        QTest::newRow("a") << QStringList{ "play a" } << "a";
        QTest::newRow("a played, then b") << QStringList{ "play a", "stop", "play b" } << "b";
        QTest::newRow("back and forth") << QStringList{ "play a", "play b", "play a", "play a", "play b" } << "b";
        QTest::newRow("a, then nothing after all") << QStringList{ "play a", "stop", "play c" } << "none";
        QTest::newRow("b replaces a without a stop") << QStringList{ "play a", "play b" } << "b";
        QTest::newRow("a prepared, stopped before it played, then b")
            << QStringList{ "prepare a", "stop", "play b" } << "b";
        QTest::newRow("b, then a again") << QStringList{ "play a", "stop", "play b", "stop", "play a" } << "a";
        QTest::newRow("a played to its end, then b") << QStringList{ "play a", "render", "play b" } << "b";
        // Music whose samples cannot all be read keeps none in memory (the
        // soundfont is let go), and is read again at the next play.
        QTest::newRow("a while the soundfont is gone") << QStringList{ "soundfont gone", "play a" } << "none";
        QTest::newRow("a again once the soundfont is back")
            << QStringList{ "soundfont gone", "play a", "soundfont back", "play a" } << "a";
        QTest::newRow("a while the drum kit cannot be read") << QStringList{ "drums unreadable", "play a" } << "none";
        QTest::newRow("b played, then a while its violin cannot be read")
            << QStringList{ "play b", "violin unreadable", "play a" } << "none";
        QTest::newRow("a while the drum kit cannot be read, then b")
            << QStringList{ "drums unreadable", "play a", "drums readable", "play b" } << "b";
    }

    void pinnedPresetsAreTheLatestMusics()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, last);
        using M = MidiBuilder;
        QByteArray notes;
        for (int channel : { 0, 9 })
            notes += M::vlq(0) + char(0x90 | channel) + char(60) + char(100) + M::vlq(240) + char(0x80 | channel) + char(60) + char(0);
        const QMap<QString, Music> songs{
            { "a", music(M::file({ M::vlq(0) + "\xC0\x28" + M::vlq(0) + "\xC1\x49" + notes + M::endOfTrack() })) },
            { "b", music(M::file({ notes + M::endOfTrack() })) },
            { "c", music(M::file({ M::endOfTrack() })) },
        };
        const QMap<QString, std::set<Preset>> presets{ { "a", { { 0, 40 }, { 0, 73 }, { 128, 0 } } },
                                                       { "b", { { 0, 0 }, { 128, 0 } } },
                                                       { "none", {} } };
        const std::set<Preset> drums{ { 128, 0 } };
        const struct Readable {
            ~Readable() { Pins::makeUnreadable({}); }
        } readable;
        // A soundfont of the test's own, which it can take away.
        QTemporaryDir dir;
        const QString soundFont = dir.filePath(QStringLiteral("GM.sf2")), away = soundFont + QStringLiteral(".away");
        QVERIFY(QFile::copy(QString::fromLatin1(SystemSoundFont), soundFont));
        auto [output, engine, loaded] = PulledEngine(soundFont);
        QVERIFY(loaded);
        for (const QString &step : steps) {
            const QStringList words = step.split(u' ');
            if (step == QLatin1String("soundfont gone"))
                QVERIFY(QFile::rename(soundFont, away));
            else if (step == QLatin1String("soundfont back"))
                QVERIFY(QFile::rename(away, soundFont));
            else if (step == QLatin1String("drums unreadable"))
                Pins::makeUnreadable(drums);
            else if (step == QLatin1String("violin unreadable"))
                Pins::makeUnreadable({ { 0, 40 } });
            else if (step == QLatin1String("drums readable"))
                Pins::makeUnreadable({});
            else if (words[0] == QLatin1String("play"))
                engine->play(songs[words[1]]);
            else if (words[0] == QLatin1String("prepare"))
                engine->prepare(songs[words[1]]);
            else if (words[0] == QLatin1String("stop"))
                engine->stop();
            else
                render(*output, 1.0);
        }
        QCOMPARE(Pins::pinned(), presets[last]);
        QVERIFY(!Pins::miscounted());
    }

    // The same through the player, whose Stop can come while the music
    // thread reads the first file's samples.
    void stopWhileSamplesAreRead()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.mid"));
        const QString second = dir.filePath(QStringLiteral("second.mid"));
        using M = MidiBuilder;
        const QByteArray notes = M::vlq(0) + "\x90\x3C\x64" + M::vlq(96) + QByteArray("\x80\x3C\x00", 3);
        QByteArray manyPrograms;
        for (int program = 0; program < 120; program += 8)
            manyPrograms += M::vlq(0) + char(0xC0) + char(program) + notes;
        QVERIFY(writeFile(first, M::file({ manyPrograms + M::endOfTrack() })));
        QVERIFY(writeFile(second, M::melody(400)));
        CountedPlayer counted;
        const qsizetype secondSize = MidiFile::load(second).midi.size();
        for (int i = 0; i < 20; ++i) {
            begin(*counted.player, first);
            QTest::qWait(i % 5);
            end(*counted.player);
            begin(*counted.player, second);
            QTRY_COMPARE(counted.calls.lastPlayedSize.load(), secondSize);
            counted.calls.lastPlayedSize = 0;
            QCOMPARE(Pins::pinned(), (std::set<Preset>{ { 0, 0 } }));
            end(*counted.player);
        }
    }

    // A Play that follows a Play with no Stop, while the stream runs: the
    // new player is made, and the old one deleted, while the output's thread
    // renders. Each Play waits for blocks of the one before, so that the
    // audio thread has walked FluidSynth's player timers in between, and
    // every player call holds on for a moment (PlayerCalls), longer than a
    // block takes. A player that FluidSynth refuses the music is deleted
    // again at once, the earlier music stops all the same, and the music
    // log says so.
    void playAgainWhileTheStreamRuns_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("every Play taken") << false;
        QTest::newRow("every second Play refused") << true;
    }

    void playAgainWhileTheStreamRuns()
    {
        QFETCH(bool, refused);
        FakeServer server;
        std::atomic<int> heard{ 0 };
        PlayerCalls::BlockWatch blockWatch;
        server.beforeBlock = [&] { blockWatch.before(); };
        server.onBlock = [&](bool audible) {
            heard += audible;
            blockWatch.after();
        };
        const auto engine = engineOnFakeOutput(server);
        const Music song = music(MidiBuilder::melody(400));
        PlayerCalls::Watch watch;
        MusicLog log;
        for (int play = 0; play < 12; ++play) {
            const bool refuse = refused && play % 2 == 1;
            PlayerCalls::refuseMusic = refuse;
            engine->play(song);
            const int rendered = server.blocks, heardBefore = heard;
            QVERIFY(QTest::qWaitFor([&] { return server.blocks > rendered + 3; }, 5000));
            QCOMPARE(playerStatus(), refuse ? FLUID_PLAYER_DONE : FLUID_PLAYER_PLAYING);
            if (refuse)
                QCOMPARE(heard.load(), heardBefore);
            QCOMPARE(log.take(), refuse ? QStringList{ "FluidSynth's player did not take the music: the music is silent" } : QStringList());
        }
        QCOMPARE(PlayerCalls::blocksDuringCalls.load(), 0);
        QCOMPARE(server.streams.load(), 1);
        engine->stop();
    }

    void destroyedWhilePreparing()
    {
        Watchdog watchdog(10s, "destroying a player that is still preparing");
        auto player = std::make_unique<MidiPlayer>();
        player->prepare();
        player.reset();
    }

    // Samples are read (and let go) before the music's first block and never
    // on the audio thread, and the music sounds exactly as with the whole
    // soundfont in memory: a table of files that pick their instruments in
    // different ways.
    void samplesAreReadBeforeTheMusic_data()
    {
        QTest::addColumn<QByteArray>("music");
        using M = MidiBuilder;
        const auto notes = [](int channel, int key) {
            QByteArray bytes;
            for (int i = 0; i < 4; ++i) {
                bytes += M::vlq(0) + char(0x90 | channel) + char(key + 2 * i) + char(100);
                bytes += M::vlq(120) + char(0x80 | channel) + char(key + 2 * i) + char(0);
            }
            return bytes;
        };
        const auto program = [](int channel, int value) {
            return M::vlq(0) + char(0xC0 | channel) + char(value);
        };
        const auto bank = [](int channel, int value) {
            return M::vlq(0) + char(0xB0 | channel) + char(0) + char(value);
        };
        QTest::newRow("one program") << M::melody(8);
        QTest::newRow("program changes mid-play") << M::file({ program(0, 0) + notes(0, 60) + program(0, 40)
                                                               + notes(0, 64) + program(0, 73) + notes(0, 67)
                                                               + M::endOfTrack() });
        QTest::newRow("drums and a default piano") << M::file({ notes(9, 36) + notes(0, 60) + notes(9, 38)
                                                                + M::endOfTrack() });
        // The notes come in one track, the program change in another, later.
        QTest::newRow("notes before another track's program change")
            << M::file({ notes(0, 60) + M::endOfTrack(), M::vlq(960) + char(0xC0) + char(40) + notes(0, 64)
                                                             + M::endOfTrack() });
        QTest::newRow("presets the soundfont lacks") << M::file({ bank(0, 99) + program(0, 10) + notes(0, 72)
                                                                  + program(9, 77) + notes(9, 40) + M::endOfTrack() });
    }

    void samplesAreReadBeforeTheMusic()
    {
        QFETCH(QByteArray, music);
        QVERIFY(!MidiFile::parse(music).isEmpty());

        // Rendered by the engine, and by FluidSynth alone with the engine's
        // settings but the whole soundfont read at once.
        auto [output, engine, loaded] = PulledEngine(QString::fromLatin1(SystemSoundFont));
        QVERIFY(loaded);
        const Rendered expected = renderAlone(Synths::lastSettings, music, 3.0);
        engine->play(MidiFile::parse(music));
        const Rendered got = render(*output, 3.0);
        const int rate = output->sampleRate();
        engine.reset();
        QVERIFY(expected.rms() > Audible);
        // Every file sounds from its first note, at once.
        QVERIFY(got.rms(0, rate / 4) > Audible);
        // The same notes on the same instruments. Not to the bit: FluidSynth
        // checks a sample's loop against that sample alone when it reads it
        // on its own, against all sample data when it reads everything, so
        // a few of TimGM6mb's drums loop a little differently (2 % of the
        // level at most, measured). So the level of every quarter second is
        // compared, which a missing or wrong instrument changes far more.
        QCOMPARE(got.left.size(), expected.left.size());
        const qsizetype quarter = rate / 4;
        for (qsizetype from = 0; from < qsizetype(got.left.size()); from += quarter) {
            const double want = expected.rms(from, from + quarter), have = got.rms(from, from + quarter);
            QVERIFY2(std::abs(have - want) <= 0.1 * want + 1e-5,
                     qPrintable(QStringLiteral("at %1 s: %2, not %3").arg(double(from) / rate).arg(have).arg(want)));
        }

        // Played through an output whose thread reads nothing from any file
        // and frees no sample, here and when music on another instrument
        // replaces this. The samples this music no longer needs are let go
        // where the music is replaced, which FluidSynth's debug log tells:
        // that shows that the log is heard at all.
        using M = MidiBuilder;
        const Music trumpet = MidiFile::parse(M::file({ M::vlq(0) + char(0xC0) + char(56) + M::vlq(0) + "\x90\x3C\x64"
                                                        + M::vlq(480) + QByteArray("\x80\x3C\x00", 3) + M::endOfTrack() }));
        QVERIFY(!trumpet.isEmpty());
        static QList<qint64> unloadedOn;
        unloadedOn.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tamakoro.music.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) {
                if (message.contains(QLatin1String("Unloading sample")))
                    unloadedOn << qint64(::gettid());
            });
        FakeServer server;
        {
            const auto engine = engineOnFakeOutput(server);
            QTRY_VERIFY(server.renderThread != 0);
            const pid_t audio = server.renderThread;
            const qint64 before = bytesRead(audio);
            QVERIFY(before >= 0);
            engine->play(MidiFile::parse(music));
            QVERIFY(QTest::qWaitFor([&] { return server.audibleBlocks > 0; }, 5000));
            QVERIFY(QTest::qWaitFor([&] { return playerStatus() == FLUID_PLAYER_DONE; }, 10000));
            engine->play(trumpet);
            QTest::qWait(300);
            engine->stop();
            QCOMPARE(bytesRead(audio), before);
            QVERIFY(!unloadedOn.contains(qint64(audio)));
            QVERIFY2(unloadedOn.contains(qint64(::gettid())), "no sample was let go where the music was replaced");
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }

    void goodFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        using M = MidiBuilder;
        const QByteArray notes = M::vlq(0) + "\x90\x3C\x64" + M::vlq(96) + QByteArray("\x80\x3C\x00", 3);

        QTest::newRow("melody") << M::melody(4);
        QTest::newRow("the example that ships") << [] {
            QFile example(QStringLiteral(TAMAKORO_EXAMPLE_MUSIC));
            return example.open(QIODevice::ReadOnly) ? example.readAll() : QByteArray();
        }();
        QTest::newRow("format 1, two tracks") << M::file({ notes + M::endOfTrack(), notes + M::endOfTrack() });
        QTest::newRow("running status") << M::file({ M::vlq(0) + "\x90\x3C\x64" + M::vlq(96) + QByteArray("\x3C\x00", 2) + M::endOfTrack() });
        QTest::newRow("sysex") << M::file({ M::vlq(0) + QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7) + notes + M::endOfTrack() });
        QTest::newRow("no end-of-track event") << M::file({ notes });
        QTest::newRow("bytes after the last track") << M::melody(2) + "trailing";
        QTest::newRow("data after end of track") << M::file({ notes + M::endOfTrack() + "\x01\x02\x03" });
    }

    void goodFiles()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!MidiFile::parse(bytes).isEmpty());
    }

    // Every one of these must give silence, without a crash and without a
    // hang: FluidSynth would block, spin or swallow memory on some of them.
    void badFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why"); // what the music log says
        using M = MidiBuilder;
        const QByteArray good = M::melody(8);
        const QByteArray notes = M::vlq(0) + "\x90\x3C\x64" + M::vlq(96) + QByteArray("\x80\x3C\x00", 3);
        const QString notMidi = QStringLiteral("not a standard MIDI file (no MThd header of 6 bytes)");
        const auto tracks = [&](int count) {
            QByteArray bytes = M::header(1, count, 480);
            for (int i = 0; i < count; ++i)
                bytes += M::chunk("MTrk", M::endOfTrack());
            return bytes;
        };

        QTest::newRow("missing") << "missing" << QByteArray() << "cannot open it (No such file or directory)";
        QTest::newRow("directory") << "directory" << QByteArray() << "not a regular file";
        QTest::newRow("fifo") << "fifo" << QByteArray() << "not a regular file";
        QTest::newRow("symlink to /dev/zero") << "zero" << QByteArray() << "not a regular file";
        QTest::newRow("empty") << "file" << QByteArray() << "empty";
        QTest::newRow("truncated") << "file" << good.left(good.size() / 2) << "track 1 of 1 longer than the file";
        QTest::newRow("header only") << "file" << M::header(0, 1, 480)
                                     << "track 1 of 1 missing (another chunk or the end of the file in its place)";
        QByteArray garbage(4096, 0);
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("garbage") << "file" << garbage << notMidi;
        QTest::newRow("garbage after MThd") << "file" << "MThd" + garbage << notMidi;
        // 22 bytes that make FluidSynth 2.3.1 skip backwards forever.
        QTest::newRow("bogus chunk length") << "file" << M::header(0, 1, 480) + "XXXX" + M::be(0xFFFFFFF0, 4)
                                            << "track 1 of 1 missing (another chunk or the end of the file in its place)";
        QTest::newRow("track longer than the file") << "file" << M::header(0, 1, 480) + "MTrk" + M::be(1000, 4) + notes
                                                    << "track 1 of 1 longer than the file";
        QTest::newRow("chunk before the track") << "file" << M::header(0, 1, 480) + M::chunk("XFIH", "abc") + M::chunk("MTrk", notes)
                                                << "track 1 of 1 missing (another chunk or the end of the file in its place)";
        QTest::newRow("fewer tracks than announced") << "file" << M::header(1, 3, 480) + M::chunk("MTrk", notes)
                                                     << "track 2 of 3 missing (another chunk or the end of the file in its place)";
        QTest::newRow("no tracks") << "file" << M::header(1, 0, 480) << "no tracks";
        QTest::newRow("format 0 with two tracks") << "file" << M::header(0, 2, 480) + M::chunk("MTrk", notes) + M::chunk("MTrk", notes)
                                                  << "format 0 with 2 tracks, where it has one";
        QTest::newRow("format 3") << "file" << M::header(3, 1, 480) + M::chunk("MTrk", notes) << "format 3, where FluidSynth plays 0 to 2";
        QTest::newRow("header length 8") << "file" << M::chunk("MThd", M::be(0, 2) + M::be(1, 2) + M::be(480, 2) + "xx") + M::chunk("MTrk", notes)
                                         << notMidi;
        QTest::newRow("division 0") << "file" << M::header(0, 1, 0) + M::chunk("MTrk", notes) << "a time division of zero ticks";
        QTest::newRow("SMPTE division") << "file" << M::header(0, 1, 0xE728) + M::chunk("MTrk", notes)
                                        << "SMPTE time division, which FluidSynth does not play";
        // FluidSynth reads a track count of 128 as none, and keeps 128 at most.
        QTest::newRow("128 tracks") << "file" << tracks(128) << "128 tracks, where FluidSynth plays 127 at most";
        QTest::newRow("200 tracks") << "file" << tracks(200) << "200 tracks, where FluidSynth plays 127 at most";
        QTest::newRow("data byte without status") << "file" << M::file({ M::vlq(0) + QByteArray("\x3C\x64", 2) + M::endOfTrack() })
                                                  << "track 1 of 1: a data byte without a status";
        QTest::newRow("running status after meta") << "file" << M::file({ notes + M::vlq(0) + QByteArray("\xFF\x01\x01x", 4) + M::vlq(0) + QByteArray("\x3C\x00", 2) })
                                                   << "track 1 of 1: a data byte without a status";
        QTest::newRow("event past its chunk") << "file" << M::file({ M::vlq(0) + "\x90\x3C" })
                                              << "track 1 of 1: an event cut off by the end of its track";
        QTest::newRow("meta longer than its chunk") << "file" << M::file({ M::vlq(0) + QByteArray("\xFF\x01\x7F", 3) + "abc" })
                                                    << "track 1 of 1: an event longer than its track";
        QTest::newRow("sysex longer than its chunk") << "file" << M::file({ M::vlq(0) + QByteArray("\xF0\x7F", 2) + "abc" })
                                                     << "track 1 of 1: an event longer than its track";
        QTest::newRow("meta type above 127") << "file" << M::file({ M::vlq(0) + QByteArray("\xFF\x81\x00", 3) + M::endOfTrack() })
                                             << "track 1 of 1: a meta event of a type above 127";
        QTest::newRow("endless delta") << "file" << M::file({ QByteArray("\x81\x81\x81\x81\x81\x00\x90\x3C\x64", 9) })
                                       << "track 1 of 1: a number longer than four bytes";
        QTest::newRow("tempo zero") << "file" << M::file({ M::vlq(0) + QByteArray("\xFF\x51\x03\x00\x00\x00", 6) + notes + M::endOfTrack() })
                                    << "track 1 of 1: a tempo of zero";
        QTest::newRow("system common byte") << "file" << M::file({ M::vlq(0) + QByteArray("\xF2\x01\x02", 3) + M::endOfTrack() })
                                            << "track 1 of 1: a system common or real-time byte";
        QTest::newRow("data byte above 127") << "file" << M::file({ M::vlq(0) + QByteArray("\x90\x3C\xE4", 3) + M::endOfTrack() })
                                             << "track 1 of 1: a data byte above 127";
        QTest::newRow("second track broken") << "file" << M::file({ notes + M::endOfTrack(), M::vlq(0) + QByteArray("\x90\x3C\xE4", 3) })
                                             << "track 2 of 2: a data byte above 127";
        QByteArray huge;
        while (huge.size() <= MidiFile::MaxSize)
            huge += notes;
        QTest::newRow("larger than the cap") << "file" << M::file({ huge + M::endOfTrack() }) << "larger than 4 MiB";
    }

    void badFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("BGM.mid"));
        if (kind == QLatin1String("file"))
            QVERIFY(writeFile(path, bytes));
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("BGM.mid")));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

        Watchdog watchdog(20s, QTest::currentDataTag());
        QVERIFY(MidiFile::load(path).isEmpty());
        QVERIFY(MidiFile::parse(bytes).isEmpty());

        // Played over music that plays, with no Stop between: the music
        // stops, nothing takes its place, and the music log says why.
        const FolderWithFile good(MidiBuilder::melody(400));
        QVERIFY(good.written());
        CountedPlayer counted;
        MusicLog log;
        begin(*counted.player, good.path());
        QTRY_COMPARE(counted.calls.plays.load(), 1);
        begin(*counted.player, path);
        QTRY_COMPARE(counted.calls.stops.load(), 1);
        QVERIFY(!counted.output->streaming());
        QVERIFY(render(*counted.output, 0.5).silent());
        QCOMPARE(counted.calls.plays.load(), 1);
        end(*counted.player);
        QCOMPARE(log.take(), QStringList{ QStringLiteral("%1 is not played: %2").arg(path, why) });
    }

    // A file of as many tracks as FluidSynth plays is played whole: the
    // notes of its last track are heard.
    void mostTracksPlay()
    {
        using M = MidiBuilder;
        QList<QByteArray> tracks(MidiFile::MaxTracks - 1, M::endOfTrack());
        tracks << M::vlq(0) + "\x90\x3C\x64" + M::vlq(480) + QByteArray("\x80\x3C\x00", 3) + M::endOfTrack();
        const Music many = MidiFile::parse(M::file(tracks));
        QVERIFY(!many.isEmpty());
        auto [output, engine, loaded] = loadedEngine();
        engine->play(many);
        QVERIFY(render(*output, 0.5).rms() > Audible);
    }
};

QTEST_GUILESS_MAIN(TestMidiPlayer)
#include "tst_midiplayer.moc"
