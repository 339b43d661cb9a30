/*
 * Checks the number pool, the random source, the call texts and the accessible captions without a
 * window or an audio device. Exact cases run on a FixedRandom whose values the test sets, so the
 * position a draw takes can be worked out by hand; statistical cases run on a RandomSource and
 * accept a range wide enough for chance. A pool draws from the source it was constructed with, so
 * changing that source's values steers the pool's next draw. The entries helper relies on this
 * too, and therefore has to leave the source set for whatever its caller draws next.
 */
#include "Calls.h"
#include "Captions.h"
#include "FixedRandom.h"
#include "NumberPool.h"

#include <QTest>

#include <cmath>
#include <set>

namespace {
// This is 1 - 2^-24. Times 75 it rounds in float to just under 75, not to 75, so truncation gives
// 74, the last position.
const float BelowOne = std::nextafter(1.0f, 0.0f);

// The pool's live entries in position order, read by drawing them all from
// a copy with the largest value below 1, which draws the last position.
QList<int> entries(const NumberPool &pool, FixedRandom &random, const QList<float> &valuesAfter)
{
    // Draws remove entries, so a copy is emptied and the caller's pool keeps its content and
    // order.
    NumberPool copy = pool;
    // The copy draws from the same source as the pool, so this replaces the caller's values until
    // valuesAfter is set below.
    random.setValues({ BelowOne });
    QList<int> drawn;
    // Taking the last position moves no other entry, so the numbers come out in reverse position
    // order and prepending restores it. An empty pool gives an empty list.
    while (copy.NumCount() > 0)
        drawn.prepend(copy.DrawNumber());
    random.setValues(valuesAfter);
    return drawn;
}
}

class TestLogic : public QObject
{
    Q_OBJECT

private slots:
    void fillPutsOneToSeventyFiveInOrder()
    {
        FixedRandom random;
        NumberPool pool(random);
        pool.FillPool();
        QCOMPARE(pool.NumCount(), 75);
        QList<int> inOrder;
        for (int i = 1; i <= 75; ++i)
            inOrder << i;
        QCOMPARE(entries(pool, random, { 0.0f }), inOrder);

        // With r = 0 these take 1 and then 75, which had moved to position 0, so the refill starts
        // from a pool that is both short and out of order.
        pool.DrawNumber();
        pool.DrawNumber();
        pool.FillPool();
        QCOMPARE(pool.NumCount(), 75);
        QCOMPARE(entries(pool, random, { 0.0f }), inOrder);
    }

    void drawWithFixedValue_data()
    {
        QTest::addColumn<float>("r");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("drawn");
        // In this column -1 marks a draw of the last position, where nothing moves. In the drawn
        // column it means the number is read from the pool beforehand.
        QTest::addColumn<int>("movedIntoPlace");

        QTest::newRow("r = 0 takes position 0, last moves there") << 0.0f << 75 << 1 << 75;
        QTest::newRow("largest r below 1 takes the last position") << BelowOne << 75 << 75 << -1;
        // 75 * 0.5 = 37.5 truncates to position 37, which holds 38 because a full pool has i + 1
        // at position i.
        QTest::newRow("r = 0.5 of 75 takes position 37") << 0.5f << 75 << 38 << 75;
        QTest::newRow("one left, r = 0") << 0.0f << 1 << -1 << -1;
        QTest::newRow("one left, largest r below 1") << BelowOne << 1 << -1 << -1;
    }

    void drawWithFixedValue()
    {
        QFETCH(float, r);
        QFETCH(int, count);
        QFETCH(int, drawn);
        QFETCH(int, movedIntoPlace);

        // Brings the pool down to `count` live entries with r = 0 draws.
        FixedRandom random({ 0.0f });
        NumberPool pool(random);
        pool.FillPool();
        while (pool.NumCount() > count)
            pool.DrawNumber();
        const QList<int> before = entries(pool, random, { 0.0f });
        // Kept in float so that rounding counts: a product rounded up to count would be a position
        // past the end, which the next check rules out.
        const int k = int(float(count) * r);
        QVERIFY(k >= 0 && k < count);

        random.setValues({ r });
        const int got = pool.DrawNumber();
        QCOMPARE(got, drawn == -1 ? before.at(k) : drawn);
        QCOMPARE(pool.NumCount(), count - 1);
        const QList<int> after = entries(pool, random, { r });
        QCOMPARE(after.size(), count - 1);
        // After a draw of the last position the list ends before k, so there is no entry to
        // compare.
        if (k < count - 1)
            QCOMPARE(after.at(k), movedIntoPlace);
        for (int i = 0; i < count - 1; ++i) {
            if (i != k)
                QCOMPARE(after.at(i), before.at(i));
        }
    }

    void seventyFiveDrawsGiveEachNumberOnce_data()
    {
        // One row has a single value and another seven, and they have to serve all 75 draws.
        QTest::addColumn<QList<float>>("values");
        QTest::newRow("always 0") << QList<float>{ 0.0f };
        QTest::newRow("always just below 1") << QList<float>{ BelowOne };
        QTest::newRow("mixed") << QList<float>{ 0.3f, 0.9f, 0.01f, 0.5f, 0.77f, BelowOne, 0.0f };
    }

    void seventyFiveDrawsGiveEachNumberOnce()
    {
        QFETCH(QList<float>, values);
        FixedRandom random(values);
        NumberPool pool(random);
        pool.FillPool();
        std::set<int> seen;
        for (int i = 0; i < 75; ++i) {
            const int n = pool.DrawNumber();
            QVERIFY2(n >= 1 && n <= 75, qPrintable(QString::number(n)));
            // insert reports false for a number already in the set. With the range check above, 75
            // passes mean that 1 to 75 each came once.
            QVERIFY2(seen.insert(n).second, qPrintable(QStringLiteral("%1 drawn twice").arg(n)));
        }
        QCOMPARE(pool.NumCount(), 0);
        QVERIFY(entries(pool, random, values).isEmpty());
    }

    // Every number must be equally likely at every draw position. Chi-square
    // of the 75 x 75 table (number, position) over 4000 games = 300,000
    // draws; 5476 degrees of freedom, mean 5476, sd about 105.
    void drawIsFair()
    {
        RandomSource random;
        NumberPool pool(random);
        constexpr int Games = 4000;
        std::vector<int> counts(75 * 75, 0);
        for (int g = 0; g < Games; ++g) {
            // Refilling restarts each game from the same order, so a bias towards a position
            // cannot be hidden by what the previous game left.
            pool.FillPool();
            for (int position = 0; position < 75; ++position)
                ++counts[(pool.DrawNumber() - 1) * 75 + position];
        }
        // About 53.3 draws per cell, enough for the chi-square approximation to hold.
        const double expected = double(Games) / 75;
        double chi2 = 0;
        for (int c : counts)
            chi2 += (c - expected) * (c - expected) / expected;
        // Each number and each position totals exactly 4000, which leaves 74 * 74 free cells. The
        // limit below comes to about 6104.
        const double dof = 74.0 * 74.0;
        // Six standard deviations: a real bias of a draw position shows up
        // far beyond this, a fair generator stays well inside.
        QVERIFY2(chi2 < dof + 6 * std::sqrt(2 * dof),
                 qPrintable(QStringLiteral("chi-square %1 for %2 degrees of freedom").arg(chi2).arg(dof)));
    }

    void reseedGivesAnotherGame()
    {
        RandomSource first;
        RandomSource second;
        NumberPool a(first);
        NumberPool b(second);
        a.FillPool();
        b.FillPool();
        QList<int> drawsA, drawsB;
        // One draw would agree by chance once in 75 games; ten in the same order agree about once
        // in 3 * 10^18.
        for (int i = 0; i < 10; ++i) {
            drawsA << a.DrawNumber();
            drawsB << b.DrawNumber();
        }
        QVERIFY(drawsA != drawsB);
    }

    void generatorStaysBelowOne()
    {
        RandomSource random;
        for (int i = 0; i < 1'000'000; ++i) {
            // An r of exactly 1 would make the position 75 * 1 = 75, one past the last.
            const float r = random.next();
            QVERIFY(r >= 0.0f && r < 1.0f);
        }
    }

    void callText_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken");

        QTest::newRow("1") << "1" << "B-1" << "B 1";
        QTest::newRow("7") << "7" << "B-7" << "B 7";
        QTest::newRow("15") << "15" << "B-15" << "B 15";
        // The rows sit on both sides of each change of letter, which comes after every 15 numbers:
        // 15 is still B, 16 is already I.
        QTest::newRow("16") << "16" << "I-16" << "I 16";
        QTest::newRow("30") << "30" << "I-30" << "I 30";
        QTest::newRow("31") << "31" << "N-31" << "N 31";
        QTest::newRow("45") << "45" << "N-45" << "N 45";
        QTest::newRow("46") << "46" << "G-46" << "G 46";
        QTest::newRow("60") << "60" << "G-60" << "G 60";
        QTest::newRow("61") << "61" << "O-61" << "O 61";
        QTest::newRow("75") << "75" << "O-75" << "O 75";
        QTest::newRow("76") << "76" << "★☆★" << QString();
        QTest::newRow("77") << "77" << "☆★☆" << QString();
        QTest::newRow("78") << "78" << "◇◆◇" << QString();
        QTest::newRow("79") << "79" << "◆◇◆" << QString();
        QTest::newRow("80") << "80" << "△▲△" << QString();
        QTest::newRow("0") << "0" << QString() << QString();
        QTest::newRow("81") << "81" << QString() << QString();
        QTest::newRow("empty") << "" << QString() << QString();
    }

    void callText()
    {
        QFETCH(QString, work);
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        // QString compares null and empty as equal, so the rows with QString() accept either.
        QCOMPARE(Calls::CallText(work), text);
        QCOMPARE(Calls::SpokenCall(work), spoken);
    }

    void accessibleName_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");

        QTest::newRow("access key and two bangs") << "&Start!!" << "Start";
        QTest::newRow("stop") << "&Stop!!" << "Stop";
        QTest::newRow("two dots") << "About.." << "About";
        QTest::newRow("plain") << "Reset" << "Reset";
        QTest::newRow("two words") << "Sound Enable" << "Sound Enable";
        QTest::newRow("marker inside") << "Sound &Enable" << "Sound Enable";
        QTest::newRow("literal ampersand") << "Salt && Pepper" << "Salt & Pepper";
        QTest::newRow("marker at the end") << "Fish &" << "Fish &";
        QTest::newRow("ellipsis and spaces") << "Open… " << "Open";
        QTest::newRow("question, full width") << "最初からやりなおしますか？" << "最初からやりなおしますか";
        // Punctuation is dropped at the end of the caption alone, so the hyphen and the dot inside
        // stay.
        QTest::newRow("inner punctuation stays") << "B-7 or O.75!" << "B-7 or O.75";
        QTest::newRow("closing bracket stays") << "（ノーマルバージョン）" << "（ノーマルバージョン）";
        // Stripping would leave no name at all here, so the caption is kept.
        QTest::newRow("punctuation alone") << "?" << "?";
        QTest::newRow("empty") << "" << "";
    }

    void accessibleName()
    {
        QFETCH(QString, caption);
        QFETCH(QString, name);
        QCOMPARE(Captions::AccessibleName(caption), name);
    }

    void rollValueBounds_data()
    {
        QTest::addColumn<float>("r");
        QTest::addColumn<int>("value");
        QTest::newRow("r = 0") << 0.0f << 1;
        // 80 * 0.5 + 1 = 41; the largest r truncates to 79 and gives 80.
        QTest::newRow("r = 0.5") << 0.5f << 41;
        QTest::newRow("largest r below 1") << BelowOne << 80;
    }

    void rollValueBounds()
    {
        QFETCH(float, r);
        QFETCH(int, value);
        FixedRandom random({ r });
        QCOMPARE(Calls::RollValue(random), value);
    }

    void rollValueCoversOneToEighty()
    {
        RandomSource random;
        // Slots 0 and 81 catch a roll just outside the range.
        std::vector<int> seen(82, 0);
        for (int i = 0; i < 100'000; ++i)
            ++seen[Calls::RollValue(random)];
        QCOMPARE(seen[0], 0);
        QCOMPARE(seen[81], 0);
        // A fair roll gives each value about 1250 times with a standard deviation near 35, so 1000
        // lies some seven deviations below.
        for (int v = 1; v <= 80; ++v)
            QVERIFY2(seen[v] > 1000, qPrintable(QString::number(v)));
    }
};

// This main creates no application object, so tests added here cannot count on one.
QTEST_APPLESS_MAIN(TestLogic)
#include "tst_logic.moc"
