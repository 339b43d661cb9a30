#include "Caller.h"
#include "Colours.h"
#include "CountingEngine.h"
#include "FakeOutput.h"
#include "FixedRandom.h"
#include "Frm_Bingo.h"
#include "MidiBuilder.h"
#include "MidiPlayer.h"
#include "TestFiles.h"
#include "WidgetTestMain.h"

#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <set>

namespace {

void verifyMarked(const QLabel *cell)
{
    QCOMPARE(background(cell), MarkedBack);
    QCOMPARE(foreground(cell), MarkedText);
}

// Plays a host's keys into the program from the event loop, one event every
// 10 ms, each to the widget that has the keyboard focus at that moment: keys
// go on reaching a box an earlier key opened, or the window behind a box an
// earlier key closed, as on a desktop. A held key is its press, its repeats
// and its release; a repeat is a release and a press at one time stamp, as
// the X server sends it, both marked as repeats or, as Qt's X11 platform
// passes them on when it reads the release before the press, neither.
// Where no window is active, as the offscreen
// platform leaves it when a box closes, the caller window is activated
// first, as a window manager does. Notes the title of every dialog that is
// shown; once the keys are played, notes the box left open and closes it
// with Esc.
class Host : public QObject
{
public:
    static constexpr int Repeats = 10;

    explicit Host(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }

    // Keys as the rows name them: "Return", "hold Return", "hold Return
    // unmarked", "Alt+S", ...; "click Reset" clicks Reset with the mouse.
    void play(const QStringList &keys)
    {
        for (const QString &key : keys) {
            if (key == QLatin1String("click Reset")) {
                add([this] {
                    QTest::mouseClick(m_window->findChild<QWidget *>(QStringLiteral("Btn_Reset")), Qt::LeftButton);
                });
                continue;
            }
            const bool held = key.startsWith(QLatin1String("hold "));
            const bool marked = !key.endsWith(QLatin1String(" unmarked"));
            const QString name = key.mid(held ? 5 : 0).remove(QLatin1String(" unmarked"));
            const bool alt = name == QLatin1String("Alt+S");
            const Qt::Key code = alt ? Qt::Key_S : keyNamed(name);
            const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
            if (alt)
                send(true, Qt::Key_Alt, Qt::NoModifier, false, ++m_time);
            send(true, code, modifiers, false, ++m_time);
            for (int i = 0; held && i < Repeats; ++i) {
                send(false, code, modifiers, marked, ++m_time);
                send(true, code, modifiers, marked, m_time);
            }
            send(false, code, modifiers, false, ++m_time);
            if (alt)
                send(false, Qt::Key_Alt, Qt::AltModifier, false, ++m_time);
        }
        // Time for a button pressed by its shortcut to click (100 ms).
        for (int i = 0; i < 20; ++i)
            add([] { });
        add([this] {
            focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            if (QWidget *box = QApplication::activeModalWidget()) {
                open = box->windowTitle();
                QTest::keyClick(box, Qt::Key_Escape);
            }
            done = true;
        });
        QTimer::singleShot(0, this, &Host::next);
    }

    QStringList dialogs;
    QString open;
    // The object name of the widget with the keyboard focus at the end.
    QString focus;
    bool done = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched))
            dialogs << static_cast<QWidget *>(watched)->windowTitle();
        return false;
    }

private:
    static Qt::Key keyNamed(const QString &name)
    {
        return name == QLatin1String("Space") ? Qt::Key_Space
            : name == QLatin1String("Return") ? Qt::Key_Return
            : name == QLatin1String("Enter") ? Qt::Key_Enter
            : name == QLatin1String("PageDown") ? Qt::Key_PageDown
            : name == QLatin1String("Escape") ? Qt::Key_Escape
                                               : Qt::Key_Tab;
    }

    void add(std::function<void()> step) { m_steps.append(std::move(step)); }

    // A key event at a time stamp of the host's own clock; a key press
    // sent so meets the shortcuts first, as one from the system does.
    void send(bool press, Qt::Key code, Qt::KeyboardModifiers modifiers, bool repeat, quint64 time)
    {
        const QString text = code == Qt::Key_Space ? QStringLiteral(" ")
            : code == Qt::Key_Return || code == Qt::Key_Enter ? QStringLiteral("\r")
            : code == Qt::Key_S ? QStringLiteral("s")
                                : QString();
        add([=] {
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, code, modifiers, text, repeat);
            event.setTimestamp(time);
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        });
    }

    // The next step is due before this one runs, so that it comes in the
    // event loop of a box this one opens.
    void next()
    {
        if (m_steps.isEmpty())
            return;
        QTimer::singleShot(10, this, &Host::next);
        if (!QApplication::activeWindow()) {
            m_window->activateWindow();
            return;
        }
        // A box that has opened but is not active yet gets the keys once it
        // is, as a person's keys go to the box in front.
        if (QWidget *box = QApplication::activeModalWidget(); box && QApplication::activeWindow() != box)
            return;
        m_steps.takeFirst()();
    }

    QWidget *m_window;
    QList<std::function<void()>> m_steps;
    quint64 m_time = 1000;
};

} // namespace

class TestDrawCycle : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("count");

        QTest::newRow("ready, start") << "ready" << "start" << "rolling" << 75;
        QTest::newRow("rolling, stop") << "rolling" << "start" << "called" << 74;
        QTest::newRow("called, start") << "called" << "start" << "rolling" << 74;
        QTest::newRow("last roll, stop") << "last roll" << "start" << "finished" << 0;
        QTest::newRow("finished, start is disabled") << "finished" << "start" << "finished" << 0;
        for (const char *from : { "ready", "rolling", "called", "finished" }) {
            QTest::addRow("%s, reset yes", from) << from << "reset yes" << "ready" << 75;
            const int count = QByteArray(from) == "called" ? 74 : QByteArray(from) == "finished" ? 0 : 75;
            QTest::addRow("%s, reset no", from) << from << "reset no" << from << count;
        }
    }

    void transitions()
    {
        QFETCH(QString, from);
        QFETCH(QString, event);
        QFETCH(QString, to);
        QFETCH(int, count);

        Caller caller;
        caller.bringTo(from);
        if (from == QLatin1String("last roll"))
            QCOMPARE(caller.phase(), QStringLiteral("rolling"));
        else
            QCOMPARE(caller.phase(), from);
        // A called or finished board is caught in the middle of a blink.
        if (from == QLatin1String("called") || from == QLatin1String("finished"))
            caller.blinkTick();
        const QString workBefore = caller.work();
        const QList<QColor> boardBefore = caller.board();
        caller.boxes.boxes.clear();

        if (event == QLatin1String("start")) {
            caller.start()->click();
        } else {
            caller.boxes.answer = event == QLatin1String("reset yes") ? QMessageBox::Yes : QMessageBox::No;
            caller.child<QPushButton>(QStringLiteral("Btn_Reset"))->click();
            QCOMPARE(caller.boxes.boxes.size(), 1);
        }

        QCOMPARE(caller.phase(), to);
        if (event == QLatin1String("reset no")) {
            QCOMPARE(caller.work(), workBefore);
            QCOMPARE(caller.board(), boardBefore);
        }
        QCOMPARE(caller.drawsLeft(), count);
    }

    void messages()
    {
        Caller caller;
        caller.bringTo(QStringLiteral("finished"));
        QCOMPARE(caller.boxes.boxes.size(), 1);
        const BoxAnswerer::Box end = caller.boxes.boxes.first();
        QCOMPARE(end.text, QStringLiteral("Bingo終了"));
        QCOMPARE(end.caption, QStringLiteral("Bingo"));
        QCOMPARE(end.icon, QMessageBox::NoIcon);
        QCOMPARE(end.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(end.defaultButton, QMessageBox::Ok);
        QVERIFY(caller.overBoard(end.frame));
        // The last call is announced, marked and blinking before the
        // message comes; Start goes grey only once it has been dismissed.
        const int last = caller.work().toInt();
        const char *letters[] = { "B", "I", "N", "G", "O" };
        QCOMPARE(caller.whileShown.display,
                 QStringLiteral("%1-%2").arg(QLatin1String(letters[(last - 1) / 15])).arg(last));
        QVERIFY(caller.whileShown.lastCellMarked);
        QVERIFY(caller.whileShown.blinking);
        QVERIFY(caller.whileShown.startEnabled);
        QVERIFY(!caller.start()->isEnabled());

        caller.child<QPushButton>(QStringLiteral("Btn_Reset"))->click();
        const BoxAnswerer::Box reset = caller.boxes.boxes.last();
        QCOMPARE(reset.text, QStringLiteral("今までの内容は全て消去されます。よろしいですか？"));
        QCOMPARE(reset.caption, QStringLiteral("最初からやりなおしますか？"));
        QCOMPARE(reset.icon, QMessageBox::Warning);
        QCOMPARE(reset.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(reset.defaultButton, QMessageBox::Yes);
        QVERIFY(!caller.overBoard(reset.frame));
        // Centred over the window.
        QVERIFY((reset.frame.center() - caller.window->geometry().center()).manhattanLength() <= 2);
    }

    void realResetQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    // The real message box, answered by a click as a person would.
    void realResetQuestion()
    {
        QFETCH(bool, yes);
        FixedRandom random;
        Frm_Bingo window;
        window.show();
        window.findChild<QPushButton *>(QStringLiteral("Btn_Start"))->click();

        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("最初からやりなおしますか？"));
            QCOMPARE(box->text(), QStringLiteral("今までの内容は全て消去されます。よろしいですか？"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        window.findChild<QPushButton *>(QStringLiteral("Btn_Reset"))->click();
        QVERIFY(seen);
        QCOMPARE(window.findChild<QTimer *>(QStringLiteral("Timer1"))->isActive(), !yes);
    }

    // The host's keys from the first second: Space and Enter press Start,
    // which has the focus, as does Alt+S wherever the focus is; a click on
    // Reset or a reset answered No leaves the focus on Start, as does a
    // reset answered Yes, after a finished game too (which disabled Start and
    // left the focus on the window itself, from where Tab reaches Reset); Tab
    // goes Start, Reset, Sound Enable, About...
    void keyboard_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("focus");

        const auto row = [](const char *name, QStringList keys, const char *phase, const char *focus) {
            QTest::newRow(name) << keys << QString::fromLatin1(phase) << QString::fromLatin1(focus);
        };
        row("nothing pressed", {}, "ready", "Btn_Start");
        row("Space", { "Space" }, "rolling", "Btn_Start");
        row("Enter", { "Return" }, "rolling", "Btn_Start");
        row("keypad Enter", { "Enter" }, "rolling", "Btn_Start");
        row("Space, Space", { "Space", "Space" }, "called", "Btn_Start");
        row("Enter, Space", { "Return", "Space" }, "called", "Btn_Start");
        row("Alt+S", { "Alt+S" }, "rolling", "Btn_Start");
        row("Alt+S, Alt+S", { "Alt+S", "Alt+S" }, "called", "Btn_Start");
        row("Tab", { "Tab" }, "ready", "Btn_Reset");
        row("Tab, Tab", { "Tab", "Tab" }, "ready", "Check1");
        row("Tab three times", { "Tab", "Tab", "Tab" }, "ready", "Btn_About");
        row("Tab four times", { "Tab", "Tab", "Tab", "Tab" }, "ready", "Btn_Start");
        row("Alt+S from Reset", { "Tab", "Alt+S" }, "rolling", "Btn_Reset");
        row("Reset clicked, No, Space", { "click Reset", "Space" }, "rolling", "Btn_Start");
        row("Tab, Space on Reset, No, Space", { "Tab", "Space", "Space" }, "rolling", "Btn_Start");
        row("a draw, Reset clicked, Yes, Space", { "Space", "Space", "yes", "click Reset", "Space" }, "rolling",
            "Btn_Start");
        row("a whole game, Reset clicked, Yes, Space", { "whole game", "yes", "click Reset", "Space" }, "rolling",
            "Btn_Start");
        row("a whole game", { "whole game" }, "finished", "Frm_Bingo");
        row("a whole game, Space", { "whole game", "Space" }, "finished", "Frm_Bingo");
        row("a whole game, Tab", { "whole game", "Tab" }, "finished", "Btn_Reset");
        row("a whole game, Tab, Space on Reset, Yes, Space", { "whole game", "yes", "Tab", "Space", "Space" },
            "rolling", "Btn_Start");
    }

    void keyboard()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, phase);
        QFETCH(QString, focus);
        Caller caller;
        caller.boxes.answer = QMessageBox::No;
        caller.window->show();
        caller.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(caller.window.get()));

        // Once a box has closed, the offscreen platform leaves no window
        // active: the window is activated, as a window manager does.
        const auto back = [&] {
            if (!QApplication::activeWindow()) {
                caller.window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(caller.window.get()));
            }
        };
        for (const QString &key : keys) {
            back();
            QWidget *target = QApplication::focusWidget();
            QVERIFY(target);
            if (key == QLatin1String("yes"))
                caller.boxes.answer = QMessageBox::Yes;
            else if (key == QLatin1String("whole game"))
                caller.bringTo(QStringLiteral("finished"));
            else if (key == QLatin1String("click Reset"))
                QTest::mouseClick(caller.child(QStringLiteral("Btn_Reset")), Qt::LeftButton);
            else if (key == QLatin1String("Alt+S")) {
                // Through the window, where shortcuts are matched; a button
                // pressed by its shortcut clicks once it has shown itself
                // pressed, a moment later.
                QSignalSpy clicked(caller.start(), &QAbstractButton::clicked);
                QTest::keyClick(caller.window->windowHandle(), Qt::Key_S, Qt::AltModifier);
                QTRY_COMPARE(clicked.size(), 1);
            }
            else
                QTest::keyClick(target, key == QLatin1String("Space") ? Qt::Key_Space
                                    : key == QLatin1String("Return") ? Qt::Key_Return
                                    : key == QLatin1String("Enter")  ? Qt::Key_Enter
                                                                      : Qt::Key_Tab);
        }
        QCOMPARE(caller.phase(), phase);
        back();
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }

    // A held key acts once, and a key still held when a box closes does
    // nothing in the window behind it: the keys that press Start each draw
    // one number during a roll; a held Enter opens the Reset question or
    // About once and does not answer it, answers the question once without
    // a roll after it, and closes the end box without going on to Reset.
    // After the end box the keyboard is on the window itself, where Enter,
    // Space and the Start keys do nothing; Tab reaches Reset. The keys that
    // move the focus still repeat.
    void heldKeys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("sound");

        const QString question = QStringLiteral("最初からやりなおしますか？");
        const QString about = QStringLiteral("Tamakoroについて");
        const QString end = QStringLiteral("Bingo");
        const auto row = [](const char *name, const char *from, QStringList keys, QStringList dialogs,
                            const QString &open, const char *phase, int left, const char *focus,
                            bool sound = true) {
            QTest::newRow(name) << QString::fromLatin1(from) << keys << dialogs << open
                                << QString::fromLatin1(phase) << left << QString::fromLatin1(focus) << sound;
        };
        for (const char *key : { "Space", "Return", "Enter", "Alt+S", "PageDown" })
            QTest::addRow("rolling, %s held", key)
                << QStringLiteral("rolling") << QStringList { QStringLiteral("hold ") + QLatin1String(key) }
                << QStringList() << QString() << QStringLiteral("called") << 74 << QStringLiteral("Btn_Start")
                << true;
        for (const char *key : { "Space", "Return", "Alt+S" })
            QTest::addRow("rolling, %s held, repeats unmarked", key)
                << QStringLiteral("rolling") << QStringList { QStringLiteral("hold %1 unmarked").arg(key) }
                << QStringList() << QString() << QStringLiteral("called") << 74 << QStringLiteral("Btn_Start")
                << true;
        row("ready, Enter held", "ready", { "hold Return" }, {}, {}, "rolling", 75, "Btn_Start");
        row("ready, Enter, Enter", "ready", { "Return", "Return" }, {}, {}, "called", 74, "Btn_Start");
        row("ready, Page Down", "ready", { "PageDown" }, {}, {}, "rolling", 75, "Btn_Start");
        row("Page Down from Reset", "rolling", { "Tab", "PageDown" }, {}, {}, "called", 74, "Btn_Reset");
        row("Tab held", "ready", { "hold Tab" }, {}, {}, "ready", 75, "Btn_About");
        row("Reset, Enter held", "called", { "Tab", "hold Return" }, { question }, question, "called", 74, "");
        row("Sound Enable, Enter held", "called", { "Tab", "Tab", "hold Return" }, {}, {}, "called", 74,
            "Check1");
        row("Sound Enable, Space held", "called", { "Tab", "Tab", "hold Space" }, {}, {}, "called", 74,
            "Check1", false);
        row("About.., Enter held", "called", { "Tab", "Tab", "Tab", "hold Return" }, { about }, about, "called",
            74, "");
        row("About, Enter held", "called", { "Tab", "Tab", "Tab", "Return", "hold Return" }, { about }, {},
            "called", 74, "Btn_About");
        row("About, Esc held", "called", { "Tab", "Tab", "Tab", "Return", "hold Escape" }, { about }, {},
            "called", 74, "Btn_About");
        row("Reset question, Enter held", "called", { "click Reset", "hold Return" }, { question }, {}, "ready",
            75, "Btn_Start");
        row("Reset question, Space held", "called", { "click Reset", "hold Space" }, { question }, {}, "ready",
            75, "Btn_Start");
        row("Reset question, Esc held", "called", { "click Reset", "hold Escape" }, { question }, {}, "called",
            74, "Btn_Start");
        row("Reset question, Enter held, repeats unmarked", "called", { "click Reset", "hold Return unmarked" },
            { question }, {}, "ready", 75, "Btn_Start");
        row("last draw, Enter held", "last roll", { "hold Return" }, { end }, end, "finished", 0, "");
        row("end box, Enter held", "last roll", { "Return", "hold Return" }, { end }, {}, "finished", 0,
            "Frm_Bingo");
        row("end box, Enter held, repeats unmarked", "last roll", { "Return", "hold Return unmarked" }, { end },
            {}, "finished", 0, "Frm_Bingo");
        row("end box, Space held", "last roll", { "Space", "hold Space" }, { end }, {}, "finished", 0,
            "Frm_Bingo");
        row("end box, Enter, Enter", "last roll", { "Return", "Return", "Return", "Return" }, { end }, {},
            "finished", 0, "Frm_Bingo");
        row("end box, Enter, the Start keys", "last roll",
            { "Return", "Return", "Space", "Enter", "Alt+S", "PageDown" }, { end }, {}, "finished", 0,
            "Frm_Bingo");
        row("end box, Enter, Tab, Enter", "last roll", { "Return", "Return", "Tab", "Return" }, { end, question },
            question, "finished", 0, "");
    }

    void heldKeys()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, open);
        QFETCH(QString, phase);
        QFETCH(int, left);
        QFETCH(QString, focus);
        QFETCH(bool, sound);
        Caller caller;
        caller.window->show();
        caller.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(caller.window.get()));
        caller.bringTo(from);
        // The host's keys answer the boxes from here.
        caller.boxes.answering = false;

        Host host(caller.window.get());
        host.play(keys);
        QTRY_VERIFY_WITH_TIMEOUT(host.done, 20000);
        QCOMPARE(host.dialogs, dialogs);
        QCOMPARE(host.open, open);
        QCOMPARE(caller.phase(), phase);
        QCOMPARE(caller.sound()->isChecked(), sound);
        if (open.isEmpty())
            QCOMPARE(host.focus, focus);
        QCOMPARE(caller.drawsLeft(), left);
    }

    void blinkSwapsAndStartFixes()
    {
        Caller caller({ 0.0f }); // draws 1
        caller.draw();
        QCOMPARE(caller.work(), QStringLiteral("1"));
        QCOMPARE(caller.display(), QStringLiteral("B-1"));
        QLabel *cell = caller.cell(1);
        verifyMarked(cell);

        caller.blinkTick();
        QCOMPARE(background(cell), MarkedText);
        QCOMPARE(foreground(cell), MarkedBack);
        caller.blinkTick();
        verifyMarked(cell);
        caller.blinkTick();

        // Start while the cell is yellow with red digits: back to red, still.
        caller.start()->click();
        verifyMarked(cell);
        QVERIFY(!caller.child<QTimer>(QStringLiteral("Timer2"))->isActive());
        caller.rollTick();
        verifyMarked(cell);
    }

    void firstStartColoursNothing()
    {
        Caller caller;
        caller.start()->click();
        for (int n = 1; n <= 75; ++n)
            QCOMPARE(background(caller.cell(n)), QColor(Qt::white));
    }

    void rollTicksTouchNeitherBoardNorPool()
    {
        // 0.95 gives 77, a decoration; 0.1 gives 9.
        Caller caller({ 0.95f, 0.1f });
        caller.start()->click();
        caller.rollTick();
        QCOMPARE(caller.work(), QStringLiteral("77"));
        QCOMPARE(caller.display(), QStringLiteral("☆★☆"));
        caller.rollTick();
        QCOMPARE(caller.work(), QStringLiteral("9"));
        QCOMPARE(caller.display(), QStringLiteral("B-9"));
        for (int n = 1; n <= 75; ++n)
            QCOMPARE(background(caller.cell(n)), QColor(Qt::white));

        // The draw never leaves a decoration up.
        caller.rollTick();
        QCOMPARE(caller.display(), QStringLiteral("☆★☆"));
        caller.start()->click();
        QVERIFY(caller.display().contains(u'-'));
        // The ticks took nothing from the pool: the draw took one.
        QCOMPARE(caller.drawsLeft(), 74);
    }

    void wholeGame()
    {
        Caller caller({ 0.3f, 0.97f, 0.61f, 0.02f, 0.85f, 0.44f, 0.999f });
        std::set<int> drawn;
        for (int i = 0; i < 75; ++i) {
            caller.start()->click();
            caller.rollTick();
            caller.rollTick();
            caller.start()->click();
            const int n = caller.work().toInt();
            QVERIFY(drawn.insert(n).second);
            const char *letters[] = { "B", "I", "N", "G", "O" };
            QCOMPARE(caller.display(), QStringLiteral("%1-%2").arg(QLatin1String(letters[(n - 1) / 15])).arg(n));
            caller.blinkTick();
        }
        QCOMPARE(drawn.size(), size_t(75));
        QCOMPARE(caller.phase(), QStringLiteral("finished"));
        QCOMPARE(caller.boxes.boxes.size(), 1);
        const int last = caller.work().toInt();
        for (int n = 1; n <= 75; ++n) {
            if (n != last)
                verifyMarked(caller.cell(n));
        }
        // The last cell goes on blinking until a reset.
        const QColor before = background(caller.cell(last));
        caller.blinkTick();
        QVERIFY(background(caller.cell(last)) != before);
        QVERIFY(caller.child<QTimer>(QStringLiteral("Timer2"))->isActive());
    }

    // The roll and blink ticks come at their intervals and never before
    // their time: a coarse timer, which Qt may fire up to 5 % early to group
    // wake-ups, lets the roll and the blink drift against each other and the
    // music. Only early ticks are looked for; a busy machine makes them late.
    void ticksNeverEarly_data()
    {
        QTest::addColumn<QString>("timer");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("ticks");
        QTest::newRow("roll") << QStringLiteral("Timer1") << 60 << 25;
        QTest::newRow("blink") << QStringLiteral("Timer2") << 400 << 5;
    }

    void ticksNeverEarly()
    {
        QFETCH(QString, timer);
        QFETCH(int, interval);
        QFETCH(int, ticks);
        Caller caller;
        auto *t = caller.child<QTimer>(timer);
        QElapsedTimer clock;
        QList<qint64> at;
        connect(t, &QTimer::timeout, this, [&] { at << clock.nsecsElapsed(); });
        // The clock starts before the timer, so that no tick reads early.
        if (timer == QLatin1String("Timer2"))
            caller.start()->click();
        clock.start();
        caller.start()->click();
        QVERIFY(t->isActive());
        QCOMPARE(t->interval(), interval);
        QTRY_VERIFY_WITH_TIMEOUT(at.size() >= ticks, ticks * interval * 4);
        for (int k = 0; k < ticks; ++k)
            QVERIFY2(at[k] >= qint64(k + 1) * interval * 1000000,
                     qPrintable(QStringLiteral("tick %1 at %2 ms").arg(k + 1).arg(at[k] / 1e6)));
    }

    void music_data()
    {
        QTest::addColumn<bool>("soundEnabled");
        QTest::addColumn<bool>("fileThere");
        QTest::newRow("sound on") << true << true;
        QTest::newRow("sound off") << false << true;
        QTest::newRow("no BGM.mid") << true << false;
    }

    // What the engine does through a roll, a draw and a reset: it plays the
    // file BGM.mid of the current folder from its beginning at each roll
    // with sound, heard at the output, and stops at each draw and confirmed
    // reset. Without sound or without the file nothing plays, which the
    // counts tell once the player and its music thread are gone.
    void music()
    {
        QFETCH(bool, soundEnabled);
        QFETCH(bool, fileThere);
        const bool heard = soundEnabled && fileThere;
        WorkingFolder folder;
        QVERIFY(folder.entered());
        const QByteArray bgm = MidiBuilder::melody(100);
        if (fileThere)
            QVERIFY(writeFile(QStringLiteral("BGM.mid"), bgm));
        FakeServer server;
        EngineCalls calls;
        {
            Caller caller({ 0.5f }, countedEngineOn(server, calls));
            QVERIFY(caller.playsMusic());
            if (!soundEnabled) {
                caller.sound()->click();
                QTRY_VERIFY(calls.silent.load());
            }

            caller.start()->click();
            if (heard) {
                QVERIFY(QTest::qWaitFor([&] { return server.audibleBlocks > 0; }, 5000));
                QCOMPARE(calls.lastPlayedSize.load(), bgm.size());
            }
            caller.start()->click();
            if (heard)
                QTRY_VERIFY(!server.streaming);

            // Each roll plays again; a reset answered No leaves it playing,
            // Yes stops it.
            caller.start()->click();
            if (heard)
                QTRY_VERIFY(server.streaming);
            caller.boxes.answer = QMessageBox::No;
            caller.child<QPushButton>(QStringLiteral("Btn_Reset"))->click();
            if (heard) {
                const int before = server.audibleBlocks;
                QVERIFY(QTest::qWaitFor([&] { return server.audibleBlocks > before + 10; }, 5000));
            }
            caller.boxes.answer = QMessageBox::Yes;
            caller.child<QPushButton>(QStringLiteral("Btn_Reset"))->click();
            if (heard)
                QTRY_VERIFY(!server.streaming);
            QCOMPARE(caller.phase(), QStringLiteral("ready"));
            QCOMPARE(caller.display(), QStringLiteral("Bingo!"));
        }
        // The player is gone, and its music thread with it: every job ran.
        QCOMPARE(calls.plays.load(), heard ? 2 : 0);
        QCOMPARE(server.streams.load(), heard ? 2 : 0);
        QCOMPARE(server.audibleBlocks > 0, heard);
        QVERIFY(!server.streaming);
    }

    // Silent follows the box, so a roll after it is ticked again is heard.
    void soundEnableOffAndOnLeavesSilentFalse()
    {
        WorkingFolder folder;
        QVERIFY(folder.entered());
        QVERIFY(writeFile(QStringLiteral("BGM.mid"), MidiBuilder::melody(100)));
        FakeServer server;
        EngineCalls calls;
        Caller caller({ 0.5f }, countedEngineOn(server, calls));
        QVERIFY(caller.playsMusic());
        caller.sound()->click();
        QTRY_VERIFY(calls.silent.load());
        caller.sound()->click();
        caller.start()->click();
        QVERIFY(QTest::qWaitFor([&] { return server.audibleBlocks > 0; }, 5000));
        QVERIFY(!calls.silent.load());
        caller.start()->click();
    }
};

TAMAKORO_WIDGET_TEST_MAIN(TestDrawCycle)
#include "tst_drawcycle.moc"
