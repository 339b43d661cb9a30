#include "Calls.h"
#include "FixedRandom.h"
#include "Frm_About.h"
#include "Frm_Bingo.h"
#include "WidgetTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>

// Every text of both windows whole in its control: each label's and
// button's every caption within the rectangle its control draws text in.
// ctest runs this at each scale a host may start the program at (the desktop
// actions' 1.5x and 2x, and a 192 dpi screen); each run says its scale.
// The system's font (the controls the layout gives no font) is taken as Qt
// has it, and as the desktops' platform themes set it: GTK's "Sans 10" and
// Plasma's "Noto Sans 10", whichever face the machine has for them.

namespace {

// The rectangle a control draws its text in, and the text's extent there.
struct Fit
{
    QRect room;
    QRect text;
};

Fit fitOf(QWidget *control, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(control)) {
        const QRect room = label->contentsRect();
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        return { room, label->fontMetrics().boundingRect(room, flags, text) };
    }
    QStyleOptionButton option;
    option.initFrom(control);
    option.text = text;
    const bool box = qobject_cast<QCheckBox *>(control);
    const QRect room = control->style()->subElementRect(
        box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, control);
    return { room, control->fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, text) };
}

QStringList displayTexts()
{
    QStringList texts{ QStringLiteral("Bingo!") };
    for (int v = 1; v <= 80; ++v)
        texts << Calls::CallText(QString::number(v));
    return texts;
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInfo("scale %g (device pixels to a pixel of the layout), %g dots per inch",
              qApp->devicePixelRatio(), qApp->primaryScreen()->logicalDotsPerInch() * qApp->devicePixelRatio());
        m_systemFont = QApplication::font();
    }

    void cleanup() { QApplication::setFont(m_systemFont); }

    void fits_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("texts");

        const struct { const char *window, *control; QStringList texts; } controls[] = {
            { "Frm_Bingo", "Btn_Reset", { "Reset" } },
            { "Frm_Bingo", "Check1", { "Sound Enable" } },
            { "Frm_Bingo", "Btn_About", { "About.." } },
            { "Frm_Bingo", "Lbl_B", { "B" } },
            { "Frm_Bingo", "Lbl_I", { "I" } },
            { "Frm_Bingo", "Lbl_N", { "N" } },
            { "Frm_Bingo", "Lbl_G", { "G" } },
            { "Frm_Bingo", "Lbl_O", { "O" } },
            { "Frm_Bingo", "Lbl_Number(74)", { "8", "38", "75", "11", "44", "66", "70" } },
            { "Frm_Bingo", "Lbl_Bingo", displayTexts() },
            { "Frm_Bingo", "Btn_Start", { "&Start!!", "&Stop!!" } },
            { "Frm_About", "lblTitle", {} },
            { "Frm_About", "lblVersion", {} },
            { "Frm_About", "lblDescription", {} },
            { "Frm_About", "lblDisclaimer", {} },
            { "Frm_About", "cmdOK", {} },
        };
        for (const char *font : { "Qt's", "Sans 10", "Noto Sans 10" })
            for (const auto &c : controls)
                QTest::addRow("%s font, %s", font, c.control)
                    << QString::fromLatin1(font) << QString::fromLatin1(c.window) << QString::fromLatin1(c.control)
                    << c.texts;
    }

    // Every caption the control shows (its own where the list is empty),
    // whole: not wider nor taller than the rectangle it is drawn in.
    void fits()
    {
        QFETCH(QString, font);
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QStringList, texts);
        if (font != QLatin1String("Qt's")) {
            const qsizetype space = font.lastIndexOf(u' ');
            QApplication::setFont(QFont(font.left(space), font.mid(space + 1).toInt()));
        }
        FixedRandom random;
        Frm_Bingo caller;
        Frm_About about(caller.windowIcon());
        QWidget *widget = (window == QLatin1String("Frm_About") ? static_cast<QWidget *>(&about) : &caller)
                              ->findChild<QWidget *>(control);
        QVERIFY(widget);
        if (texts.isEmpty()) {
            auto *label = qobject_cast<QLabel *>(widget);
            texts << (label ? label->text() : qobject_cast<QAbstractButton *>(widget)->text());
        }
        Fit widest;
        QString widestText;
        for (const QString &text : texts) {
            const Fit fit = fitOf(widget, text);
            if (fit.text.width() > widest.text.width())
                widest = fit, widestText = text;
            QVERIFY2(fit.room.contains(fit.text),
                     qPrintable(QStringLiteral("\"%1\" in %2 (%3): needs %4x%5 at %6,%7 of %8x%9 at %10,%11")
                                    .arg(text, control, QFontInfo(widget->font()).family())
                                    .arg(fit.text.width()).arg(fit.text.height()).arg(fit.text.x()).arg(fit.text.y())
                                    .arg(fit.room.width()).arg(fit.room.height()).arg(fit.room.x()).arg(fit.room.y())));
        }
        qInfo("widest: \"%s\" %dx%d in %dx%d", qPrintable(widestText), widest.text.width(), widest.text.height(),
              widest.room.width(), widest.room.height());
    }

private:
    QFont m_systemFont;
};

TAMAKORO_WIDGET_TEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
