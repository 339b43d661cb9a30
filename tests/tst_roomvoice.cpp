/*
 * Drives the caller window through scripted host moves and checks the order of what its voice is
 * told and which message boxes appear. Each data row is a script of words; the test turns them
 * into button clicks and hand-fired roll ticks. The voice and the box callback append to one
 * shared log, so a single list comparison covers the order between speech and boxes.
 */
#include "Caller.h"
#include "RecordingVoice.h"
#include "WidgetTestMain.h"

#include <QPushButton>
#include <QTimer>

class TestRoomVoice : public QObject
{
    Q_OBJECT

private slots:
    // A script of the host's moves, and what the voice is asked meanwhile:
    // the whole log, or with a game of 75 draws its end. With the random
    // source at 0 the draws are 1, then 75 down to 2.
    void saysWhatWhen_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("a roll alone says nothing") << "roll" << QStringList{ "stop" };
        QTest::newRow("a draw says its call") << "roll draw" << QStringList{ "stop", "say B 1" };
        QTest::newRow("the next roll cuts the call short")
            << "roll draw roll draw" << QStringList{ "stop", "say B 1", "stop", "say O 75" };
        QTest::newRow("a new game stops the voice")
            << "roll draw reset-yes" << QStringList{ "stop", "say B 1", "box 最初からやりなおしますか？", "stop" };
        // The first stop after the box comes from the accepted reset, the second from the next
        // roll.
        QTest::newRow("a new game during a roll, then the first call")
            << "roll reset-yes roll draw"
            << QStringList{ "stop", "box 最初からやりなおしますか？", "stop", "stop", "say B 1" };
        QTest::newRow("Reset declined leaves the voice alone")
            << "roll draw reset-no" << QStringList{ "stop", "say B 1", "box 最初からやりなおしますか？" };
        QTest::newRow("the last call ends the game, before the end box")
            << "game" << QStringList{ "stop", "say B 3", "stop", "say B 2. Game over", "box Bingo" };
        // The log must still end with the end box, so a stop or call caused by the extra click
        // would fail the row.
        QTest::newRow("nothing once the game is over")
            << "game start" << QStringList{ "stop", "say B 2. Game over", "box Bingo" };
        QTest::newRow("a new game after the end, and its first call")
            << "game reset-yes roll draw"
            << QStringList{ "say B 2. Game over", "box Bingo", "box 最初からやりなおしますか？", "stop", "stop", "say B 1" };
    }

    void saysWhatWhen()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);

        QStringList log;
        auto voice = std::make_unique<RecordingVoice>(log);
        // Ownership moves into the caller below, but the roll timer exists only once the caller is
        // built, so a plain pointer is kept to hand it over.
        RecordingVoice *recording = voice.get();
        Caller caller({ 0.0f }, {}, std::move(voice));
        recording->setRoll(caller.rollTimer());
        caller.boxes.shown = [&](QMessageBox *box) { log.append(QStringLiteral("box ") + box->windowTitle()); };
        auto *start = caller.start();

        int draws = 0;
        for (const QString &move : script.split(u' ')) {
            if (move == QLatin1String("roll") || move == QLatin1String("start")) {
                start->click();
                caller.rollTick();
            } else if (move == QLatin1String("draw")) {
                start->click();
            } else if (move == QLatin1String("game")) {
                for (int i = 0; i < 75; ++i) {
                    start->click();
                    caller.rollTick();
                    start->click();
                }
                draws = 75;
            } else {
                // The answer is set before the click because the box is answered while the click
                // is handled.
                caller.boxes.answer = move == QLatin1String("reset-yes") ? QMessageBox::Yes : QMessageBox::No;
                caller.reset()->click();
            }
        }

        QVERIFY2(log.filter(QStringLiteral("(rolling)")).isEmpty(), qPrintable(log.join(u'|')));
        if (draws == 75) {
            // Each number's call once, in a game that draws them all.
            const QStringList said = log.filter(QRegularExpression(QStringLiteral("^say ")));
            // Cutting at the full stop turns "say B 2. Game over" into "say B 2", so the last call
            // counts like the others.
            QSet<QString> calls;
            for (const QString &s : said)
                calls.insert(s.section(u'.', 0, 0));
            QCOMPARE(calls.size(), 75);
        }
        // A lone "game" logs 75 stops, 75 calls and one box, 151 entries; with five expected, the
        // tail starts at index 146. A log shorter than expected is compared whole.
        const QStringList tail = log.mid(qMax(0, log.size() - expected.size()));
        QCOMPARE(tail, expected);
        if (draws == 0)
            QCOMPARE(log, expected);
    }

};

TAMAKORO_WIDGET_TEST_MAIN(TestRoomVoice)
#include "tst_roomvoice.moc"
