/*
 * Checks the bingo window from outside, through its child widgets, which are looked up by object
 * name. The first tests compare the fixed look, such as geometry, colours and fonts, with tables
 * of expected values. The later ones play the game by clicking buttons and ticking the timers by
 * hand, then read the labels to see the outcome. Each test builds its own window, so no draw or
 * colour carries over. Where the draws matter, the fixed random source has to exist before the
 * window, because the window already reseeds while it is being built.
 */
#include "Caller.h"
#include "Colours.h"
#include "FixedRandom.h"
#include "Frm_Bingo.h"
#include "MidiPlayer.h"
#include "WidgetTestMain.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTimer>

namespace {

// A window whose random values are those of the test's FixedRandom.
std::unique_ptr<Frm_Bingo> makeWindow()
{
    // Nothing is passed in here, so a test that wants fixed draws must declare its FixedRandom
    // first. Locals are destroyed in reverse order, so the window then also goes before its random
    // source.
    return std::make_unique<Frm_Bingo>();
}

// Searches at any depth and never returns null, so callers may dereference the result at once. A
// child with the right name but the wrong type counts as missing too, and qFatal then ends the
// whole test program, not just the current test.
template<typename T = QWidget>
T *child(const QObject &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        qFatal("no child named %s", qPrintable(name));
    return found;
}

// Taken from the default palette because this colour depends on the style and platform; a literal
// value would tie the tests to one desktop.
QColor buttonText() { return QPalette().color(QPalette::ButtonText); }

// The index counts from 0 while the cell's text counts from 1: number 75 sits in Lbl_Number(74).
QString cellName(int i) { return QStringLiteral("Lbl_Number(%1)").arg(i); }

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row. A failed check returns
// from the slot at once.
class TestFrmBingo : public QObject
{
    Q_OBJECT

private slots:
    void window()
    {
        auto w = makeWindow();
        QCOMPARE(w->objectName(), QStringLiteral("Frm_Bingo"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Tamakoro"));
        QCOMPARE(w->size(), QSize(634, 455));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->pos(), QPoint(3, 22));
        const Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(background(w.get()), QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(w->autoFillBackground());
        // QIcon never scales an image up, so a 32 by 32 result proves the icon holds an image at
        // least that large; an empty icon would give a null pixmap.
        const QPixmap icon = w->windowIcon().pixmap(32, 32);
        QCOMPARE(icon.size(), QSize(32, 32));
    }

    void geometry_data()
    {
        // The names and types of the columns must match the QFETCH lines in geometry(), or the
        // fetch fails at run time.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");

        // Positions and sizes are in twips, 15 to the pixel. Every value is a multiple of 15, so
        // the later division loses nothing: this row becomes x 8, y 8, width 185, height 33.
        QTest::newRow("Btn_Reset") << "Btn_Reset" << QRect(120, 120, 2775, 495);
        QTest::newRow("Lbl_Wrk") << "Lbl_Wrk" << QRect(4080, 120, 1935, 495);
        QTest::newRow("Check1") << "Check1" << QRect(5880, 120, 1815, 495);
        QTest::newRow("Btn_About") << "Btn_About" << QRect(7920, 120, 1455, 495);
        const char *letters[] = { "B", "I", "N", "G", "O" };
        for (int c = 0; c < 5; ++c) {
            const QString name = QStringLiteral("Lbl_") + QLatin1String(letters[c]);
            QTest::newRow(qPrintable(name)) << name << QRect(240 + 600 * c, 840, 495, 375);
        }
        // Covers the first and last cell of each 15-high column, where a mistake in the division
        // or remainder would show. Index 44 is column 2, row 14: 1440 and 6240 twips, or pixel 96,
        // 416.
        for (int i : { 0, 1, 14, 15, 29, 30, 44, 45, 59, 60, 73, 74 })
            QTest::newRow(qPrintable(cellName(i))) << cellName(i)
                                                   << QRect(240 + 600 * (i / 15), 1200 + 360 * (i % 15), 495, 375);
        QTest::newRow("Lbl_Dummy") << "Lbl_Dummy" << QRect(3360, 840, 5895, 4095);
        QTest::newRow("Lbl_Bingo") << "Lbl_Bingo" << QRect(3360, 1920, 5865, 2040);
        QTest::newRow("Btn_Start") << "Btn_Start" << QRect(3360, 5040, 5895, 1695);
    }

    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        auto w = makeWindow();
        const QRect pixels(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
        QCOMPARE(child(*w, name)->geometry(), pixels);
    }

    void board()
    {
        auto w = makeWindow();
        for (int i = 0; i < 75; ++i) {
            auto *cell = child<QLabel>(*w, cellName(i));
            QCOMPARE(cell->text(), QString::number(i + 1));
            QVERIFY(cell->alignment() & Qt::AlignHCenter);
            QVERIFY(cell->frameStyle() != QFrame::NoFrame);
        }
        // The loop proves that the 75 expected cells exist; this count also fails if there is an
        // extra one.
        QCOMPARE(w->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Lbl_Number"))).size(), 75);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("back");
        QTest::addColumn<QColor>("text");

        QTest::newRow("B") << "Lbl_B" << QColor(Qt::black) << QColor(0xFF, 0x00, 0x00);
        QTest::newRow("I") << "Lbl_I" << QColor(Qt::black) << QColor(0xFF, 0x80, 0x00);
        QTest::newRow("N") << "Lbl_N" << QColor(Qt::black) << QColor(0x80, 0x80, 0xFF);
        QTest::newRow("G") << "Lbl_G" << QColor(Qt::black) << QColor(0x00, 0xFF, 0x00);
        QTest::newRow("O") << "Lbl_O" << QColor(Qt::black) << QColor(0xFF, 0x00, 0xFF);
        QTest::newRow("cell") << "Lbl_Number(40)" << QColor(Qt::white) << buttonText();
        QTest::newRow("panel") << "Lbl_Dummy" << QColor(Qt::black) << QColor(Qt::black);
    }

    void colours()
    {
        QFETCH(QString, name);
        QFETCH(QColor, back);
        QFETCH(QColor, text);
        auto w = makeWindow();
        auto *label = child(*w, name);
        // A label paints its palette's background only with this flag set, so the colour
        // comparison alone could pass while the screen shows something else.
        QVERIFY(label->autoFillBackground());
        QCOMPARE(background(label), back);
        QCOMPARE(foreground(label), text);
    }

    void displayIsTransparentYellowOverThePanel()
    {
        auto w = makeWindow();
        auto *display = child<QLabel>(*w, QStringLiteral("Lbl_Bingo"));
        QVERIFY(!display->autoFillBackground());
        QCOMPARE(foreground(display), QColor(0xFF, 0xFF, 0x00));
        QVERIFY(display->wordWrap());
        QVERIFY(display->alignment() & Qt::AlignHCenter);
        // Direct children come in stacking order, with later ones painted on top. The display must
        // come after the panel, or the panel would cover it.
        const QList<QWidget *> order = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QVERIFY(order.indexOf(display) > order.indexOf(child(*w, QStringLiteral("Lbl_Dummy"))));
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");

        QTest::newRow("display") << "Lbl_Bingo" << "IPAPGothic" << 72.0 << true << false;
        QTest::newRow("start") << "Btn_Start" << "Liberation Mono" << 48.0 << true << false;
        QTest::newRow("reset") << "Btn_Reset" << "Liberation Sans" << 9.0 << false << true;
        QTest::newRow("header") << "Lbl_N" << "Comic Neue" << 14.25 << true << false;
        QTest::newRow("cell") << "Lbl_Number(0)" << "Comic Neue" << 12.75 << true << false;
    }

    void fonts()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(qreal, points);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        auto w = makeWindow();
        const QFont font = child(*w, name)->font();
        // QFontInfo describes the font really matched, while QFont only repeats the request.
        // Family and italic are read from the match, so a missing font fails here instead of being
        // silently replaced.
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(info.italic(), italic);
    }

    // The display's texts must come out as real glyphs of its own font,
    // not as boxes.
    void displayFontHasEveryGlyph()
    {
        auto w = makeWindow();
        // A raw font is one physical font without fallback. Ordinary text drawing would borrow a
        // missing glyph from another font and hide the gap.
        const QRawFont raw = QRawFont::fromFont(child(*w, QStringLiteral("Lbl_Bingo"))->font());
        for (const QChar c : QStringLiteral("★☆◇◆△▲BINGO-0123456789Bingo!終了今までの内容は全て消去されます。よろしいですか？"))
            QVERIFY2(raw.supportsCharacter(c), qPrintable(QString(c)));
    }

    // The work value and the player are never seen: what shows is the
    // board, the display and the controls, and nothing else.
    void hiddenControls()
    {
        auto w = makeWindow();
        // isVisible() is true only once the window itself is shown, so the list below would be
        // empty without this.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->findChild<MidiPlayer *>(QStringLiteral("MMControl1")));
        QStringList expected { QStringLiteral("Btn_Reset"), QStringLiteral("Check1"), QStringLiteral("Btn_About"),
                               QStringLiteral("Lbl_Dummy"), QStringLiteral("Lbl_Bingo"), QStringLiteral("Btn_Start") };
        for (const char *letter : { "B", "I", "N", "G", "O" })
            expected << QStringLiteral("Lbl_") + QLatin1String(letter);
        for (int i = 0; i < 75; ++i)
            expected << QStringLiteral("Lbl_Number(%1)").arg(i);
        QStringList shown;
        // Includes nested widgets, so an unexpected visible child adds an entry and breaks the
        // comparison, even if it has no name.
        for (const QWidget *widget : w->findChildren<QWidget *>()) {
            if (widget->isVisible())
                shown << widget->objectName();
        }
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
    }

    void initialState()
    {
        FixedRandom random;
        auto w = makeWindow();
        // One reseed comes from building the window, before any click.
        QCOMPARE(random.reseeds, 1);
        QCOMPARE(child<QLabel>(*w, QStringLiteral("Lbl_Bingo"))->text(), QStringLiteral("Bingo!"));
        auto *start = child<QPushButton>(*w, QStringLiteral("Btn_Start"));
        QCOMPARE(start->text(), QStringLiteral("&Start!!"));
        QVERIFY(start->isEnabled());
        auto *sound = child<QCheckBox>(*w, QStringLiteral("Check1"));
        QCOMPARE(sound->text(), QStringLiteral("Sound Enable"));
        QVERIFY(sound->isChecked());
        // The window is not shown in this test, so isVisible() would be false; isHidden() tells
        // whether the box itself was hidden.
        QVERIFY(!sound->isHidden());
        QCOMPARE(child<QLabel>(*w, QStringLiteral("Lbl_Wrk"))->text(), QStringLiteral("0"));
        QVERIFY(!w->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!w->findChild<QTimer *>(QStringLiteral("Timer2"))->isActive());
        QCOMPARE(child<QPushButton>(*w, QStringLiteral("Btn_Reset"))->text(), QStringLiteral("Reset"));
        QCOMPARE(child<QPushButton>(*w, QStringLiteral("Btn_About"))->text(), QStringLiteral("About.."));
    }

    // What a roll tick shows for each work value.
    void appear_data()
    {
        QTest::addColumn<int>("work");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qreal>("points");

        // The size set beforehand is 20 pt: numbers reset it to 72, the
        // decorations and anything outside 1 to 80 (from random values
        // outside [0, 1), which no real source gives) leave it.
        QTest::newRow("0 leaves the display") << 0 << "Bingo!" << 20.0;
        QTest::newRow("1") << 1 << "B-1" << 72.0;
        QTest::newRow("7") << 7 << "B-7" << 72.0;
        QTest::newRow("75") << 75 << "O-75" << 72.0;
        QTest::newRow("76 keeps the size") << 76 << "★☆★" << 20.0;
        QTest::newRow("80") << 80 << "△▲△" << 20.0;
        QTest::newRow("81 leaves the display") << 81 << "Bingo!" << 20.0;
    }

    void appear()
    {
        QFETCH(int, work);
        QFETCH(QString, shown);
        QFETCH(qreal, points);
        // A value in the middle of the work value's eightieth of [0, 1).
        FixedRandom random({ (float(work) - 0.5f) / 80.0f });
        // For work value 7 the random value is 6.5 / 80 = 0.08125, well between 6/80 and 7/80, so
        // float rounding cannot tip it into a neighbour. Work values 0 and 81 give -0.00625 and
        // 1.00625, just outside the range.
        auto w = makeWindow();
        child<QPushButton>(*w, QStringLiteral("Btn_Start"))->click();
        auto *display = child<QLabel>(*w, QStringLiteral("Lbl_Bingo"));
        // The size is changed after the click, so that only the tick lies between setting it and
        // checking it.
        QFont small = display->font();
        small.setPointSizeF(20);
        display->setFont(small);
        tick(w->findChild<QTimer *>(QStringLiteral("Timer1")));
        QCOMPARE(child<QLabel>(*w, QStringLiteral("Lbl_Wrk"))->text(), QString::number(work));
        QCOMPARE(display->text(), shown);
        QCOMPARE(display->font().pointSizeF(), points);
    }

    // A thin single border: one grey line on all four sides, whatever the
    // colours inside.
    void thinBorder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("blinks");
        QTest::newRow("undrawn cell") << cellName(74) << 0;
        // An empty name stands for the cell just drawn, which is known only after the draw.
        QTest::newRow("marked cell") << QString() << 0;
        QTest::newRow("blinking cell, swapped") << QString() << 1;
        QTest::newRow("panel") << QStringLiteral("Lbl_Dummy") << 0;
    }

    void thinBorder()
    {
        QFETCH(QString, name);
        QFETCH(int, blinks);
        FixedRandom random;
        auto w = makeWindow();
        auto *start = child<QPushButton>(*w, QStringLiteral("Btn_Start"));
        // The first click starts the roll, the second ends it and marks the drawn cell.
        start->click();
        start->click();
        for (int i = 0; i < blinks; ++i)
            tick(w->findChild<QTimer *>(QStringLiteral("Timer2")));
        // Lbl_Wrk holds the drawn number, one more than the cell's index.
        if (name.isEmpty())
            name = cellName(child<QLabel>(*w, QStringLiteral("Lbl_Wrk"))->text().toInt() - 1);

        const QImage image = child(*w, name)->grab().toImage();
        const QColor line(0x80, 0x80, 0x80);
        const int right = image.width() - 1, bottom = image.height() - 1;
        for (int x = 0; x <= right; ++x) {
            QCOMPARE(image.pixelColor(x, 0), line);
            QCOMPARE(image.pixelColor(x, bottom), line);
        }
        for (int y = 0; y <= bottom; ++y) {
            QCOMPARE(image.pixelColor(0, y), line);
            QCOMPARE(image.pixelColor(right, y), line);
        }
        // One line only: just inside it is the label's own background.
        QCOMPARE(image.pixelColor(1, bottom / 2), background(child(*w, name)));
        // background() is read after the blinks, so the same check holds for swapped colours.
        QCOMPARE(image.pixelColor(right - 1, bottom / 2), background(child(*w, name)));
    }

    // A reset answered Yes clears a marked board and draws from a full pool.
    void resetClearsAMarkedBoard()
    {
        Caller caller({ 0.0f });
        Frm_Bingo *w = caller.window.get();
        auto *start = caller.start();
        for (int i = 0; i < 5; ++i) {
            start->click();
            start->click();
        }
        caller.blinkTick(); // the last cell is in its swapped phase
        QVERIFY(w->findChild<QTimer *>(QStringLiteral("Timer2"))->isActive());
        int marked = 0;
        // Counts cells by number, from 1. The swapped cell must still count as marked, so its
        // background may not be white in that phase either.
        for (int n = 1; n <= 75; ++n)
            marked += background(caller.cell(n)) != QColor(Qt::white);
        QCOMPARE(marked, 5);

        caller.reset()->click();
        QCOMPARE(caller.boxes.boxes.size(), 1);
        // The first reseed came with the window, the second with the reset.
        QCOMPARE(caller.random.reseeds, 2);
        for (int i = 0; i < 75; ++i) {
            auto *cell = child(*w, cellName(i));
            QCOMPARE(background(cell), QColor(Qt::white));
            QCOMPARE(foreground(cell), buttonText());
        }
        QVERIFY(!w->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!w->findChild<QTimer *>(QStringLiteral("Timer2"))->isActive());
        QCOMPARE(child<QLabel>(*w, QStringLiteral("Lbl_Wrk"))->text(), QStringLiteral("0"));
        QCOMPARE(child<QLabel>(*w, QStringLiteral("Lbl_Bingo"))->text(), QStringLiteral("Bingo!"));
        QVERIFY(start->isEnabled());
        // The pool is full again: the draws with r = 0 come 1, 75, 74, ...
        // as from a new game's.
        for (int expected : { 1, 75, 74 }) {
            // This order fits a pool whose last entry fills the gap: slot 0 gives 1, then 75 moves
            // there, then 74. The five earlier draws took 1, 75, 74, 73 and 72, so a pool left
            // unfilled would go on with 71.
            caller.draw();
            QCOMPARE(caller.work(), QString::number(expected));
        }
    }
};

// Supplies the program's entry point. The moc include after it is needed because a Q_OBJECT class
// is defined in this source file rather than in a header.
TAMAKORO_WIDGET_TEST_MAIN(TestFrmBingo)
#include "tst_frmbingo.moc"
