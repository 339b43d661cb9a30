/*
 * Checks the about dialog's window flags, layout, fonts, captions and accessible names on a
 * Frm_About built directly, and its opening and closing through the button of a real Frm_Bingo.
 * Child widgets are looked up by object name, so those names are part of what is tested. The tests
 * share no state but the constants and the icon helper: a new dialog is made for each check. Only
 * the accessibility and opening tests show a window, and they wait until it is exposed before
 * going on.
 */
#include "FixedRandom.h"
#include "Frm_About.h"
#include "Frm_Bingo.h"
#include "WidgetTestMain.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

const QString Version = QStringLiteral("Version 1.0\n（ノーマルバージョン）");
// The leading and trailing spaces count: the caption is compared whole, without trimming.
const QString FirstLine = QStringLiteral("   !!!!!!  みんなでビンゴしませう  !!!!!!   ");

QIcon appIcon()
{
    return QIcon(QStringLiteral(":/icons/tamakoro.png"));
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void window()
    {
        Frm_About about(appIcon());
        QCOMPARE(about.objectName(), QStringLiteral("Frm_About"));
        QCOMPARE(about.windowTitle(), QStringLiteral("Tamakoroについて"));
        QCOMPARE(about.size(), QSize(382, 213));
        // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QCOMPARE(about.pos(), QPoint(156, 129));
        const Qt::WindowFlags flags = about.windowFlags();
        // With this hint set, Qt adds no title bar buttons by default, so the flags below must be
        // absent for the buttons to be gone.
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    }

    // Everything a screen reader meets in the window is named, but the
    // etched line, which is a separator; read from the window shown, which
    // is where a screen reader meets it.
    void accessible()
    {
        Frm_About about(appIcon());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(&about);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Tamakoroについて"));
        QStringList seen;
        for (int i = 0; i < dialog->childCount(); ++i) {
            QAccessibleInterface *child = dialog->child(i);
            const QString name = child->text(QAccessible::Name);
            // A separator may have no name, so a fixed word stands in for it; otherwise the check
            // for empty names below would fail on it.
            seen << (child->role() == QAccessible::Separator ? QStringLiteral("separator") : name);
            // On failure the message gives the object name, since the accessible name is the very
            // thing that is empty.
            QVERIFY2(!seen.last().isEmpty(), qPrintable(child->object()->objectName()));
        }
        // The same number as the rows in geometry_data(): a control added to the dialog has to be
        // added in both places.
        QCOMPARE(seen.size(), 8);
        QCOMPARE(seen.first(), QStringLiteral("Tamakoro icon"));
        QCOMPARE(seen.count(QStringLiteral("separator")), 2);
    }

    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");

        QTest::newRow("picIcon") << "picIcon" << QRect(16, 16, 32, 32);
        QTest::newRow("lblTitle") << "lblTitle" << QRect(70, 16, 299, 32);
        QTest::newRow("lblVersion") << "lblVersion" << QRect(70, 52, 259, 28);
        QTest::newRow("lblDescription") << "lblDescription" << QRect(72, 93, 259, 65);
        // The two lines touch without overlapping: grey fills row 163, white rows 164 and 165.
        // White starts one pixel further right, yet both end at the same edge, 6 + 371 = 7 + 370 =
        // 377.
        QTest::newRow("Line1(1), grey") << "Line1(1)" << QRect(6, 163, 371, 1);
        QTest::newRow("Line1(0), white") << "Line1(0)" << QRect(7, 164, 370, 2);
        QTest::newRow("lblDisclaimer") << "lblDisclaimer" << QRect(17, 175, 258, 31);
        QTest::newRow("cmdOK") << "cmdOK" << QRect(283, 175, 92, 23);
    }

    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        Frm_About about(appIcon());
        auto *control = about.findChild<QWidget *>(name);
        // QVERIFY returns from the test on failure, so a missing or renamed control is reported
        // here and not dereferenced below.
        QVERIFY(control);
        QCOMPARE(control->geometry(), pixels);
    }

    void looks()
    {
        Frm_About about(appIcon());
        auto *grey = about.findChild<QWidget *>(QStringLiteral("Line1(1)"));
        auto *white = about.findChild<QWidget *>(QStringLiteral("Line1(0)"));
        QCOMPARE(grey->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
        QCOMPARE(white->palette().color(QPalette::Window), QColor(Qt::white));
        // Without auto-fill a plain child widget does not paint its Window colour, and the palette
        // checks above would pass for lines nobody can see.
        QVERIFY(grey->autoFillBackground() && white->autoFillBackground());

        auto *title = about.findChild<QLabel *>(QStringLiteral("lblTitle"));
        QCOMPARE(title->text(), QStringLiteral("Tamakoro"));
        // QFontInfo tells the font really used after matching, where font() gives only the one
        // asked for; this fails if the family is not available to the test.
        QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(title->font().pointSize(), 18);
        QVERIFY(title->font().bold());
        auto *description = about.findChild<QLabel *>(QStringLiteral("lblDescription"));
        QCOMPARE(QFontInfo(description->font()).family(), QStringLiteral("IPAPGothic"));
        // A fractional size, hence pointSizeF(): pointSize() returns an integer. At 96 dots an
        // inch it makes 11.25 * 96 / 72 = 15 pixels.
        QCOMPARE(description->font().pointSizeF(), 11.25);
        for (const char *name : { "lblTitle", "lblVersion", "lblDescription", "lblDisclaimer" })
            QCOMPARE(about.findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::WindowText), QColor(Qt::black));

        const QImage shown = about.findChild<QLabel *>(QStringLiteral("picIcon"))->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(32, 32));
        // Both images are brought to one pixel format first, so that a difference in storage alone
        // does not count as a difference in the picture.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 appIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));

        auto *ok = about.findChild<QPushButton *>(QStringLiteral("cmdOK"));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
    }

    void captions()
    {
        Frm_About about(appIcon());
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), Version);
        const QStringList description =
            about.findChild<QLabel *>(QStringLiteral("lblDescription"))->text().split(u'\n');
        // Checked before the lines are read, because at() requires an index within the list.
        QCOMPARE(description.size(), 3);
        QCOMPARE(description.at(0), FirstLine);
        QVERIFY(description.at(1).contains(QStringLiteral("Tamakoro developers")));
        QVERIFY(description.at(2).startsWith(QStringLiteral("  (")));
        QVERIFY(description.at(2).endsWith(QStringLiteral(")  ")));
        const QStringList disclaimer =
            about.findChild<QLabel *>(QStringLiteral("lblDisclaimer"))->text().split(u'\n');
        QCOMPARE(disclaimer.size(), 2);
        QVERIFY(disclaimer.at(0).contains(QStringLiteral("MIT")));
    }

    void openedFromTheCaller_data()
    {
        QTest::addColumn<QString>("closeBy");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Esc") << "Esc";
    }

    // Each press makes a new modal dialog with its captions set afresh, and
    // each way out discards it.
    void openedFromTheCaller()
    {
        QFETCH(QString, closeBy);
        // Made before the window and destroyed after it, so that the random values the window
        // draws are fixed at 0.0 for its whole life.
        FixedRandom random;
        Frm_Bingo caller;
        caller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caller));
        auto *button = caller.findChild<QPushButton *>(QStringLiteral("Btn_About"));

        // A QPointer turns null when its object is destroyed, which lets the end of the test tell
        // a deleted dialog from a merely hidden one.
        QList<QPointer<Frm_About>> seen;
        for (int opening = 0; opening < 2; ++opening) {
            // Queued before the click, because click() does not return while the modal dialog is
            // open: the lambda runs in the dialog's own event loop. Its captures by reference hold
            // because the click ends within the same pass of the loop.
            QTimer::singleShot(0, [&] {
                auto *about = qobject_cast<Frm_About *>(QApplication::activeModalWidget());
                QVERIFY(about);
                seen.append(about);
                QVERIFY(about->isModal());
                QCOMPARE(about->parentWidget(), &caller);
                QCOMPARE(about->findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), Version);
                // Spoil a caption: the next opening must show it fresh.
                about->findChild<QLabel *>(QStringLiteral("lblVersion"))->setText(QStringLiteral("stale"));
                // OK is clicked directly, while the keys go to the dialog itself: Return reaches
                // the default button through QDialog, and Escape rejects the dialog.
                if (closeBy == QLatin1String("OK"))
                    about->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                else
                    QTest::keyClick(about, closeBy == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Escape);
            });
            button->click();
            // Control is back from the click, so the dialog must have been closed by the lambda.
            QVERIFY(!QApplication::activeModalWidget());
        }
        // Shows that the lambda found a dialog both times; without it the null checks below could
        // read past the end of the list.
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.at(0).isNull());
        QVERIFY(seen.at(1).isNull());
    }
};

TAMAKORO_WIDGET_TEST_MAIN(TestAbout)
#include "tst_about.moc"
