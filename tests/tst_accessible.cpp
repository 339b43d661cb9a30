#include "Announcer.h"
#include "Caller.h"
#include "RecordingVoice.h"
#include "WidgetTestMain.h"

#include <QAccessible>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QApplication>
#include <QTimer>

#include <utility>

namespace {

// What the window tells a screen reader: each message it announces, caught
// on its way to Qt (the test is linked with a wrapper around
// QAccessible::updateAccessibility, so that the messages are seen with or
// without a screen reader), and, where Qt hands its events to an update
// handler without one (6.8 on), each report of the Start button's new name.
class Heard
{
public:
    Heard()
    {
        s_current = this;
        m_previous = QAccessible::installUpdateHandler(renamed);
    }
    ~Heard()
    {
        QAccessible::installUpdateHandler(m_previous);
        s_current = nullptr;
    }
    Heard(const Heard &) = delete;
    Heard &operator=(const Heard &) = delete;

    // The messages announced since the last call.
    QStringList messages() { return std::exchange(m_messages, {}); }
    // Messages, the Start button's renames and whatever the test adds, in order.
    QStringList log;

    // Every event the program's own code sends, once, however it is passed on.
    static void sent(QAccessibleEvent *event)
    {
        Heard *heard = s_current;
        if (!heard)
            return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement) {
            heard->m_messages << static_cast<QAccessibleAnnouncementEvent *>(event)->message();
            heard->log << heard->m_messages.last();
        }
#else
        // A notification shown carries the message as its name.
        if (event->type() == QAccessible::ObjectShow) {
            QAccessibleInterface *iface = event->accessibleInterface();
            if (iface && iface->role() == QAccessible::Notification) {
                heard->m_messages << iface->text(QAccessible::Name);
                heard->log << heard->m_messages.last();
            }
        }
#endif
    }

private:
    static void renamed(QAccessibleEvent *event)
    {
        Heard *heard = s_current;
        // The caption and the name each report it: one entry for both.
        const QString renamed = QStringLiteral("Start renamed");
        if (event->type() == QAccessible::NameChanged
            && event->object()->objectName() == QLatin1String("Btn_Start")
            && (heard->log.isEmpty() || heard->log.last() != renamed))
            heard->log << renamed;
    }

    static inline Heard *s_current = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    QStringList m_messages;
};

// A caller window as a screen reader meets it: shown and active. The random
// values repeat 0, so the draws come 1, 75, 74, ... and every roll value is 1.
struct ShownCaller : Caller
{
    // The window is active again once a box has closed over it, as a window
    // manager makes it (the offscreen platform leaves no window active), and
    // what it had waited to announce is sent.
    void back()
    {
        if (!QApplication::activeWindow()) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }
        QCoreApplication::processEvents();
    }

    explicit ShownCaller(std::unique_ptr<Voice> voice = {}) : Caller({ 0.0f }, {}, std::move(voice))
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // A phase, caught after a roll tick or a blink tick.
    void reach(const QString &phase)
    {
        bringTo(phase);
        back();
        if (phase == QLatin1String("rolling"))
            rollTick();
        else if (phase == QLatin1String("called") || phase == QLatin1String("finished"))
            blinkTick();
    }
};

// The states a host hears about, as words.
QStringList states(const QAccessibleInterface *iface)
{
    const QAccessible::State s = iface->state();
    QStringList words;
    if (s.invisible)
        words << QStringLiteral("invisible");
    if (s.disabled)
        words << QStringLiteral("disabled");
    if (s.focused)
        words << QStringLiteral("focused");
    if (s.checked)
        words << QStringLiteral("checked");
    return words;
}

// What reaches the handler that was in place before the application's:
// what the program prints.
struct Printed
{
    static void print(QtMsgType, const QMessageLogContext &, const QString &message) { lines << message; }
    static inline QStringList lines;
    // The application's own handler, which passes on to print().
    static inline QtMessageHandler application = nullptr;
};

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

extern "C" void __real__ZN11QAccessible19updateAccessibilityEP16QAccessibleEvent(QAccessibleEvent *event);

extern "C" void __wrap__ZN11QAccessible19updateAccessibilityEP16QAccessibleEvent(QAccessibleEvent *event)
{
    // An update handler may hand the event on through here again.
    static int depth = 0;
    if (depth == 0)
        Heard::sent(event);
    ++depth;
    __real__ZN11QAccessible19updateAccessibilityEP16QAccessibleEvent(event);
    --depth;
}

class TestAccessible : public QObject
{
    Q_OBJECT

private slots:
    // What a screen reader reads for each control in each phase. The
    // display's name is always the text it shows ("=text" below).
    void objects_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("description");

        const QString startHelp = QStringLiteral("Space rolls the drum, then draws");
        const QString resetHelp = QStringLiteral("Asks, then clears the board for a new game");
        const QString soundHelp = QStringLiteral("Music while the drum rolls");
        const QString aboutHelp = QStringLiteral("Version and credits");
        const auto row = [](const char *phase, const char *object, const QString &name, QAccessible::Role role,
                            const char *states, const QString &description = {}) {
            QTest::addRow("%s, %s", phase, object)
                << phase << object << name << int(role) << words(states) << description;
        };
        const char *letters[] = { "B", "I", "N", "G", "O" };

        for (const char *phase : { "ready", "rolling", "called", "finished" }) {
            const QByteArray p(phase);
            const bool rolling = p == "rolling", called = p == "called", finished = p == "finished";
            // After the end box the keyboard is on the window, on no control.
            row(phase, "Frm_Bingo", QStringLiteral("Tamakoro"), QAccessible::Window, finished ? "focused" : "");
            row(phase, "Btn_Start", rolling ? QStringLiteral("Stop") : QStringLiteral("Start"),
                QAccessible::PushButton, finished ? "disabled" : "focused", startHelp);
            row(phase, "Btn_Reset", QStringLiteral("Reset"), QAccessible::PushButton, "", resetHelp);
            row(phase, "Check1", QStringLiteral("Sound Enable"), QAccessible::CheckBox,
                rolling ? "invisible checked" : "checked", soundHelp);
            row(phase, "Btn_About", QStringLiteral("About"), QAccessible::PushButton, "", aboutHelp);
            for (int c = 0; c < 5; ++c) {
                const QByteArray header = QByteArray("Lbl_") + letters[c];
                row(phase, header.constData(), QLatin1String(letters[c]), QAccessible::StaticText, "");
            }
            // The draws come 1, 75, 74, ...: the cell of 1 is called from the
            // first draw on, the others here only at the end.
            const bool drawn = called || finished;
            row(phase, "Lbl_Number(0)", drawn ? QStringLiteral("B 1 called") : QStringLiteral("B 1"),
                QAccessible::StaticText, "");
            row(phase, "Lbl_Number(1)", finished ? QStringLiteral("B 2 called") : QStringLiteral("B 2"),
                QAccessible::StaticText, "");
            row(phase, "Lbl_Number(30)", finished ? QStringLiteral("N 31 called") : QStringLiteral("N 31"),
                QAccessible::StaticText, "");
            row(phase, "Lbl_Number(74)", finished ? QStringLiteral("O 75 called") : QStringLiteral("O 75"),
                QAccessible::StaticText, "");
            row(phase, "Lbl_Bingo", QStringLiteral("=text"), QAccessible::StaticText, "");
            row(phase, "Lbl_Dummy", QStringLiteral("Display"), QAccessible::StaticText, "");
            row(phase, "Lbl_Wrk", QStringLiteral("Work value"), QAccessible::StaticText, "invisible");
        }
    }

    void objects()
    {
        QFETCH(QString, phase);
        QFETCH(QString, object);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QStringList, states);
        QFETCH(QString, description);

        ShownCaller caller;
        caller.reach(phase);
        QWidget *widget = object == QLatin1String("Frm_Bingo") ? caller.window.get() : caller.child(object);
        QVERIFY(widget);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        if (name == QLatin1String("=text"))
            name = static_cast<QLabel *>(widget)->text();
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(::states(iface), states);
        QCOMPARE(iface->text(QAccessible::Description), description);
    }

    void theLastCellIsCalledAtTheEnd()
    {
        ShownCaller caller;
        caller.reach(QStringLiteral("finished"));
        for (int i = 0; i < 75; ++i) {
            QAccessibleInterface *cell =
                QAccessible::queryAccessibleInterface(caller.child(QStringLiteral("Lbl_Number(%1)").arg(i)));
            QVERIFY(cell->text(QAccessible::Name).endsWith(QLatin1String(" called")));
        }
    }

    // Everything a screen reader meets in the window has a name, whatever
    // the phase; the announcer is not among it.
    void everyObjectNamed_data()
    {
        QTest::addColumn<QString>("phase");
        for (const char *phase : { "ready", "rolling", "called", "finished" })
            QTest::newRow(phase) << phase;
    }

    void everyObjectNamed()
    {
        QFETCH(QString, phase);
        ShownCaller caller;
        caller.reach(phase);
        QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(caller.window.get());
        QCOMPARE(frame->childCount(), 87);
        for (int i = 0; i < frame->childCount(); ++i) {
            QAccessibleInterface *child = frame->child(i);
            QVERIFY(child);
            QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(child->object()->objectName()));
            QCOMPARE(child->childCount(), 0);
            QVERIFY(child->object() != caller.window->findChild<Announcer *>());
        }
    }

    // What the window announces, message by message, for each thing the
    // host does; a roll tick and a blink tick announce nothing.
    void announcements_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("expected");

        // Where the button's new name is heard, a roll starts in silence.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        const QStringList rolling;
#else
        const QStringList rolling { QStringLiteral("Rolling") };
#endif
        QTest::newRow("start-up") << "" << "" << QStringList();
        QTest::newRow("roll starts") << "ready" << "start" << rolling;
        QTest::newRow("roll starts again") << "called" << "start" << rolling;
        QTest::newRow("roll ticks") << "rolling" << "roll ticks" << QStringList();
        QTest::newRow("first draw") << "rolling" << "start" << QStringList { QStringLiteral("B 1") };
        QTest::newRow("second draw") << "called" << "roll and draw" << QStringList { QStringLiteral("O 75") };
        QTest::newRow("blink ticks") << "called" << "blink ticks" << QStringList();
        QTest::newRow("last draw") << "last roll" << "start"
                                   << QStringList { QStringLiteral("B 2. Game over") };
        QTest::newRow("reset yes") << "called" << "reset yes" << QStringList { QStringLiteral("New game") };
        QTest::newRow("reset yes, rolling") << "rolling" << "reset yes" << QStringList { QStringLiteral("New game") };
        QTest::newRow("reset no") << "called" << "reset no" << QStringList();
        QTest::newRow("reset yes, finished") << "finished" << "reset yes"
                                             << QStringList { QStringLiteral("New game") };
    }

    void announcements()
    {
        QFETCH(QString, from);
        QFETCH(QString, event);
        QFETCH(QStringList, expected);

        Heard heard;
        ShownCaller caller;
        caller.reach(from);
        if (!from.isEmpty())
            heard.messages();

        if (event == QLatin1String("start")) {
            caller.start()->click();
        } else if (event == QLatin1String("roll and draw")) {
            caller.start()->click();
            caller.rollTick();
            heard.messages();
            caller.start()->click();
        } else if (event == QLatin1String("roll ticks")) {
            for (int i = 0; i < 20; ++i)
                caller.rollTick();
        } else if (event == QLatin1String("blink ticks")) {
            for (int i = 0; i < 5; ++i)
                caller.blinkTick();
        } else if (event.startsWith(QLatin1String("reset"))) {
            caller.boxes.answer = event == QLatin1String("reset yes") ? QMessageBox::Yes : QMessageBox::No;
            caller.reset()->click();
            caller.back();
        }
        QCOMPARE(heard.messages(), expected);
    }

    // With the calls spoken aloud for the room, the screen reader is not
    // told them, so that its user does not hear each call twice; it is told
    // all else as before.
    void callsLeftToTheRoomVoice_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("expected");

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        const QStringList rolling;
#else
        const QStringList rolling { QStringLiteral("Rolling") };
#endif
        QTest::newRow("roll starts") << "called" << "start" << rolling;
        QTest::newRow("a draw") << "rolling" << "start" << QStringList();
        QTest::newRow("the last draw") << "last roll" << "start" << QStringList();
        QTest::newRow("reset yes") << "called" << "reset yes" << QStringList { QStringLiteral("New game") };
    }

    void callsLeftToTheRoomVoice()
    {
        QFETCH(QString, from);
        QFETCH(QString, event);
        QFETCH(QStringList, expected);

        Heard heard;
        QStringList said;
        auto voice = std::make_unique<RecordingVoice>(said);
        RecordingVoice *recording = voice.get();
        ShownCaller caller(std::move(voice));
        recording->setRoll(caller.rollTimer());
        caller.reach(from);
        heard.messages();
        said.clear();

        if (event == QLatin1String("start")) {
            caller.start()->click();
        } else {
            caller.boxes.answer = QMessageBox::Yes;
            caller.reset()->click();
            caller.back();
        }
        QCOMPARE(heard.messages(), expected);
        // The voice says what the screen reader is not told.
        if (expected.isEmpty() && from != QLatin1String("called"))
            QCOMPARE(said.filter(QStringLiteral("say ")).size(), 1);
    }

    // The message boxes tell a screen reader in English what they ask and,
    // at the end, the last call: Orca 48 reads that in place of their text.
    // With the calls spoken aloud the end box says nothing of its own: the
    // voice has just said the last call and the end.
    void messageBoxes_data()
    {
        QTest::addColumn<bool>("spoken");
        QTest::addColumn<QString>("end");
        QTest::newRow("screen reader") << false << QStringLiteral("B 2. Game over");
        QTest::newRow("calls spoken aloud") << true << QString();
    }

    void messageBoxes()
    {
        QFETCH(bool, spoken);
        QFETCH(QString, end);

        QStringList said;
        ShownCaller caller(spoken ? std::make_unique<RecordingVoice>(said) : nullptr);
        // What a screen reader reads for each box, from its interface.
        QStringList descriptions;
        caller.boxes.answer = QMessageBox::No;
        caller.boxes.shown = [&](QMessageBox *box) {
            descriptions << QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
        };
        caller.reach(QStringLiteral("finished"));
        caller.reset()->click();
        QCOMPARE(descriptions, QStringList({ end, QStringLiteral("Start over? Everything so far will be erased.") }));
        QCOMPARE(caller.boxes.boxes.last().description, descriptions.last());
    }

    // The lines Qt's screen-reader bridge prints when a busy screen reader
    // answers a key late are kept back, as its other diagnostics are, unless
    // the bridge's warnings are turned on; nothing else is.
    void bridgeQuiet_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warningsOn");
        QTest::addColumn<bool>("keptBack");
        const QString late = QStringLiteral("QSpiApplication::keyEventError \"No reply\"");
        const QString unqueued = QStringLiteral("QSpiApplication::notifyKeyboardListenerCallback with no queued key called");
        QTest::newRow("late key") << int(QtWarningMsg) << late << false << true;
        QTest::newRow("answer with no key") << int(QtWarningMsg) << unqueued << false << true;
        QTest::newRow("late key, bridge's warnings on") << int(QtWarningMsg) << late << true << false;
        QTest::newRow("answer with no key, bridge's warnings on") << int(QtWarningMsg) << unqueued << true << false;
        QTest::newRow("late key as a critical") << int(QtCriticalMsg) << late << false << false;
        QTest::newRow("another warning") << int(QtWarningMsg) << QStringLiteral("QWidget: bad") << false << false;
    }

    // The message goes out as the bridge prints it, through the handler
    // the application installed (the one before Qt's test logger, caught at
    // start-up), and is seen or not by the handler before that.
    void bridgeQuiet()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(bool, warningsOn);
        QFETCH(bool, keptBack);
        QLoggingCategory bridge("qt.accessibility.atspi");
        QVERIFY(!bridge.isWarningEnabled());
        if (warningsOn)
            QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.atspi.warning=true"));
        Printed::lines.clear();
        const QtMessageHandler logger = qInstallMessageHandler(Printed::application);
        if (type == QtWarningMsg)
            qWarning("%s", qPrintable(message));
        else
            qCritical("%s", qPrintable(message));
        qInstallMessageHandler(logger);
        QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.atspi.warning=false"));
        QCOMPARE(Printed::lines, keptBack ? QStringList() : QStringList { message });
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // At the last draw the end box is read first, with the call: the Start
    // button's new name is reported only once the box has closed. Every
    // other draw reports it with the call, in the order the screen reader
    // of this Qt needs: the call first from Qt 6.11 on, the name first
    // before.
    void startRenamedAfterTheEndBox_data()
    {
        QTest::addColumn<int>("draws");
        QTest::addColumn<QStringList>("expected");
        const QString renamed = QStringLiteral("Start renamed");
        const QString call = QStringLiteral("B 1");
        QTest::newRow("first draw") << 1
#if QT_VERSION >= QT_VERSION_CHECK(6, 11, 0)
                                    << QStringList { call, renamed };
#else
                                    << QStringList { renamed, call };
#endif
        QTest::newRow("second draw") << 2
#if QT_VERSION >= QT_VERSION_CHECK(6, 11, 0)
                                     << QStringList { QStringLiteral("O 75"), renamed };
#else
                                     << QStringList { renamed, QStringLiteral("O 75") };
#endif
        QTest::newRow("last draw") << 75 << QStringList { QStringLiteral("box"), renamed };
    }

    void startRenamedAfterTheEndBox()
    {
        QFETCH(int, draws);
        QFETCH(QStringList, expected);
        ShownCaller caller;
        for (int i = 1; i < draws; ++i)
            caller.draw();
        caller.start()->click();

        Heard heard;
        caller.boxes.shown = [&](QMessageBox *) { heard.log << QStringLiteral("box"); };
        caller.start()->click();
        // The last call comes with the end; the box has its own description.
        heard.log.removeIf([](const QString &entry) { return entry.endsWith(QLatin1String("Game over")); });
        QCOMPARE(heard.log, expected);
        QCOMPARE(QAccessible::queryAccessibleInterface(caller.start())->text(QAccessible::Name), QStringLiteral("Start"));
    }

    // A message for the window while another window is active waits for it
    // to be active again, as when a message box has just closed over it;
    // one that has waited too long is stale and goes unsaid, so that "New
    // game" is not heard when the host comes back to the window minutes
    // later.
    void messageWaitsForTheWindow_data()
    {
        QTest::addColumn<int>("away");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("back at once") << 0 << QStringList { QStringLiteral("New game") };
        QTest::newRow("back after half a second") << 500 << QStringList { QStringLiteral("New game") };
        QTest::newRow("back after three seconds") << 3000 << QStringList();
    }

    void messageWaitsForTheWindow()
    {
        QFETCH(int, away);
        QFETCH(QStringList, expected);
        ShownCaller caller;
        caller.reach(QStringLiteral("called"));
        Heard heard;
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        caller.reset()->click();
        QCOMPARE(heard.messages(), QStringList());
        QTest::qWait(away);
        caller.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(caller.window.get()));
        // The message follows the activation at once, if at all.
        QCoreApplication::processEvents();
        QCOMPARE(heard.messages(), expected);
    }
#endif

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Before Qt 6.8 the message is the name of a notification that belongs
    // to the window but that the window does not list among its children.
    void notification()
    {
        Heard heard;
        ShownCaller caller;
        auto *announcer = caller.window->findChild<Announcer *>();
        caller.reach(QStringLiteral("called"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(announcer);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("B 1"));
        QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(caller.window.get());
        QCOMPARE(iface->parent(), frame);
        QCOMPARE(frame->indexOfChild(iface), -1);
        QCOMPARE(iface->childCount(), 0);
        // Not empty: Orca ignores an event from an object without states.
        QVERIFY(!iface->state().invisible && !iface->state().disabled);
    }
#endif
};

// The test starts the way the program does, with what the application's
// message handler passes on caught before it.
int main(int argc, char *argv[])
{
    qInstallMessageHandler(Printed::print);
    Application app(argc, argv);
    Printed::application = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(Printed::application);
    const OfferedSynth noMusic;
    TestAccessible test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accessible.moc"
