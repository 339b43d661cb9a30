#include "Colours.h"
#include "FixedRandom.h"
#include "Frm_About.h"
#include "Frm_Bingo.h"
#include "BoxAnswerer.h"
#include "SchemeColours.h"
#include "WidgetTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>

#include <algorithm>

#include <cstdlib>

// Both windows on the desktop's colour scheme: a light one, a dark one and a
// high-contrast one, set as a platform theme sets them, through the
// application's palette. On a light scheme the system's colours stand as
// they are; where one would not read against the fixed colour next to it,
// the light value the layout was drawn for stands in.

namespace {

const QColor White(0xFF, 0xFF, 0xFF);
const QColor Black(0x00, 0x00, 0x00);
const QColor Grey(0xC0, 0xC0, 0xC0);

// A scheme as a platform theme gives it: the window's background and text,
// a button's face and caption, an input's background and text.
QPalette scheme(const QColor &window, const QColor &windowText, const QColor &button, const QColor &buttonText,
                const QColor &base, const QColor &text)
{
    QPalette palette(buttonText, button, button.lighter(130), button.darker(130), button.darker(110), windowText,
                     button.lighter(150), base, window);
    palette.setColor(QPalette::WindowText, windowText);
    palette.setColor(QPalette::ButtonText, buttonText);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// The colours found in a rectangle of a picture, most frequent first.
QList<QColor> coloursIn(const QImage &image, const QRect &rect)
{
    QHash<QRgb, int> count;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++count[image.pixel(x, y) | 0xFF000000];
    QList<QRgb> colours = count.keys();
    std::sort(colours.begin(), colours.end(), [&](QRgb a, QRgb b) { return count[a] > count[b]; });
    QList<QColor> result;
    for (QRgb c : colours)
        result << QColor(c);
    return result;
}

QString names(const QList<QColor> &colours)
{
    QStringList list;
    for (const QColor &c : colours.mid(0, 8))
        list << c.name();
    return list.join(u' ');
}

// How far apart two colours are: their largest difference in a channel.
int distance(const QColor &a, const QColor &b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

// Seen on screen: a rectangle holds its background as its commonest colour,
// and its text's colour in the strokes, at the contrast asked for. A font's
// thin strokes may be smoothed into the background everywhere, so the stroke
// nearest the text's colour stands for it: it must be that colour but for
// smoothing (an eighth of the scale at most in any channel) and read against
// the background.
void expectText(const QImage &image, const QRect &rect, const QColor &back, const QColor &text, const char *what)
{
    constexpr int Smoothing = 0x20;
    const QList<QColor> colours = coloursIn(image, rect);
    QVERIFY2(colours.value(0) == back, qPrintable(QStringLiteral("%1: background %2, not %3 (%4)")
                                                      .arg(QLatin1String(what), colours.value(0).name(), back.name(),
                                                           names(colours))));
    const QColor stroke = *std::min_element(colours.begin(), colours.end(), [&](const QColor &a, const QColor &b) {
        return distance(a, text) < distance(b, text);
    });
    const qreal seen = SchemeColours::contrast(stroke, back);
    QVERIFY2(distance(stroke, text) <= Smoothing && seen >= SchemeColours::LeastContrast,
             qPrintable(QStringLiteral("%1: no stroke of %2; the nearest, %3, reads at %4:1 on %5 (%6)")
                            .arg(QLatin1String(what), text.name(), stroke.name())
                            .arg(seen, 0, 'f', 2)
                            .arg(back.name(), names(colours))));
}

} // namespace

class TestScheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_system = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_system); }

    void contrast_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<qreal>("ratio");

        QTest::newRow("black on white") << Black << White << 21.0;
        QTest::newRow("white on black") << White << Black << 21.0;
        QTest::newRow("the same") << Grey << Grey << 1.0;
        QTest::newRow("black on the caller's grey") << Black << Grey << 11.54;
        // WCAG's own examples either side of its 4.5:1 for body text.
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << White << 4.54;
        QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << White << 4.48;
    }

    void contrast()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(qreal, ratio);
        QCOMPARE(qRound(SchemeColours::contrast(a, b) * 100), qRound(ratio * 100));
    }

    void readable_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QColor>("digits");
        QTest::addColumn<QColor>("sound");
        QTest::addColumn<QColor>("aboutBack");

        // Light: the system's own colours, as today.
        QTest::newRow("Qt's light") << m_system << m_system.color(QPalette::ButtonText)
                                    << m_system.color(QPalette::WindowText) << m_system.color(QPalette::Window);
        const QColor adwaitaText(0x2E, 0x34, 0x36);
        const QColor adwaitaWindow(0xF6, 0xF5, 0xF4);
        QTest::newRow("Adwaita") << scheme(adwaitaWindow, adwaitaText, adwaitaWindow, adwaitaText, White, Black)
                                 << adwaitaText << adwaitaText << adwaitaWindow;
        // A grey that reads on a white cell (4.54:1) but not on the caller's
        // grey (2.5:1).
        const QColor muted(0x76, 0x76, 0x76);
        QTest::newRow("muted grey text") << scheme(White, muted, White, muted, White, muted) << muted << Black
                                         << White;
        // Dark: near-white text, which neither the white cells nor the grey
        // window can carry, and a background black text cannot stand on.
        const QColor breezeDarkText(0xFC, 0xFC, 0xFC);
        QTest::newRow("Breeze Dark")
            << scheme(QColor(0x20, 0x23, 0x26), breezeDarkText, QColor(0x29, 0x2C, 0x30), breezeDarkText,
                      QColor(0x14, 0x16, 0x18), breezeDarkText)
            << Black << Black << White;
        // High contrast, inverted: white and yellow on black.
        QTest::newRow("high contrast, inverted")
            << scheme(Black, White, Black, QColor(0xFF, 0xFF, 0x00), Black, White) << Black << Black << White;
        // High contrast, black on white: the system's own.
        QTest::newRow("high contrast") << scheme(White, Black, White, Black, White, Black) << Black << Black << White;
    }

    // A cell's digits on its white, Sound Enable's text on the grey window
    // and About's black texts on its background, in the window's colours
    // and on screen, at start, after draws and after a reset; the fixed
    // colours as they always are.
    void readable()
    {
        QFETCH(QPalette, palette);
        QFETCH(QColor, digits);
        QFETCH(QColor, sound);
        QFETCH(QColor, aboutBack);
        QApplication::setPalette(palette);

        FixedRandom random;
        BoxAnswerer boxes;
        Frm_Bingo caller;
        auto *start = caller.findChild<QPushButton *>(QStringLiteral("Btn_Start"));
        auto *check = caller.findChild<QCheckBox *>(QStringLiteral("Check1"));
        const auto cell = [&](int i) { return caller.findChild<QLabel *>(QStringLiteral("Lbl_Number(%1)").arg(i)); };
        const auto board = [&](const char *when, int marked) {
            const QImage shot = caller.grab().toImage();
            for (int i = 0; i < 75; ++i) {
                const bool isMarked = i == marked;
                QCOMPARE(background(cell(i)), isMarked ? MarkedBack : White);
                QCOMPARE(foreground(cell(i)), isMarked ? MarkedText : digits);
                if (!isMarked)
                    expectText(shot, cell(i)->geometry().adjusted(1, 1, -1, -1), White, digits,
                               qPrintable(QStringLiteral("%1, cell %2").arg(QLatin1String(when)).arg(i + 1)));
            }
            QStyleOptionButton option;
            option.initFrom(check);
            const QRect text = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
            expectText(shot, text.translated(check->pos()), Grey, sound, when);
            // Fixed: the window, the headers, the panel and the display.
            QCOMPARE(shot.pixelColor(2, 50), Grey);
            QCOMPARE(background(caller.findChild<QLabel *>(QStringLiteral("Lbl_B"))), Black);
            QCOMPARE(foreground(caller.findChild<QLabel *>(QStringLiteral("Lbl_B"))), QColor(0xFF, 0x00, 0x00));
            QCOMPARE(foreground(caller.findChild<QLabel *>(QStringLiteral("Lbl_Bingo"))), QColor(0xFF, 0xFF, 0x00));
            QCOMPARE(shot.pixelColor(caller.findChild<QLabel *>(QStringLiteral("Lbl_Dummy"))->geometry().topLeft()
                                     + QPoint(4, 4)),
                     Black);
        };
        board("at start", -1);
        if (QTest::currentTestFailed())
            return;
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
            QCOMPARE(check->palette().color(group, QPalette::WindowText), sound);
        start->click();
        start->click();
        const int drawn = caller.findChild<QLabel *>(QStringLiteral("Lbl_Wrk"))->text().toInt() - 1;
        board("after a draw", drawn);
        if (QTest::currentTestFailed())
            return;
        caller.findChild<QPushButton *>(QStringLiteral("Btn_Reset"))->click();
        QCOMPARE(boxes.boxes.size(), 1);
        board("after a reset", -1);
        if (QTest::currentTestFailed())
            return;

        Frm_About about(caller.windowIcon());
        const QImage shot = about.grab().toImage();
        for (const char *name : { "lblTitle", "lblVersion", "lblDescription", "lblDisclaimer" }) {
            auto *label = about.findChild<QLabel *>(QLatin1String(name));
            expectText(shot, label->geometry(), aboutBack, Black, name);
            QCOMPARE(foreground(label), Black);
        }
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
            QCOMPARE(about.palette().color(group, QPalette::Window), aboutBack);
        QVERIFY(SchemeColours::contrast(digits, White) >= SchemeColours::LeastContrast);
        QVERIFY(SchemeColours::contrast(sound, Grey) >= SchemeColours::LeastContrast);
        QVERIFY(SchemeColours::contrast(aboutBack, Black) >= SchemeColours::LeastContrast);
    }

private:
    QPalette m_system;
};

TAMAKORO_WIDGET_TEST_MAIN(TestScheme)
#include "tst_scheme.moc"
