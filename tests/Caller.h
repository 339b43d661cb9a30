/*
 * Builds a bingo window that a test can drive without a user, and reads its state back through its
 * child widgets. The window gets a fixed random source and a message handler that records each
 * message, takes a snapshot of the controls and returns the answer set beforehand. Tests move it
 * on with draw() or bringTo() and check it with phase() and board(), which look widgets up by
 * object name at each call.
 */
#pragma once

#include "Colours.h"
#include "FixedRandom.h"
#include "Frm_Bingo.h"
#include "MidiPlayer.h"
#include "SynthEngine.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

// A caller window with fixed random values, answered message boxes and a
// player on the engine given, by default none (silence).
struct Caller
{
    explicit Caller(QList<float> values = { 0.0f, 0.5f, 0.9f }, std::unique_ptr<SynthEngine> engine = {})
    {
        auto source = std::make_unique<FixedRandom>(values);
        // Taken before the move below, which leaves source empty; the pointer does not own the
        // object.
        random = source.get();
        window = std::make_unique<Frm_Bingo>(std::move(source), new MidiPlayer(std::move(engine)));
        window->setMessageHandler([this](const Frm_Bingo::Message &m) {
            messages.append(m);
            // With "0" in the work label this asks for Lbl_Number(-1); findChild() gives null when
            // no label has that name, hence the test of last below.
            const QLabel *last = cell(work().toInt());
            // The values must stay in the order in which whileShown declares its fields.
            whileShown = { display(), start()->isEnabled(),
                           last && background(last) == Frm_Bingo::MarkedBack
                               && foreground(last) == Frm_Bingo::MarkedText,
                           child<QTimer>(QStringLiteral("Timer2"))->isActive() };
            // A message offering Yes and No gets answer, read at that moment, so a test can change
            // it between messages; one offering just Ok gets Ok.
            return m.buttons & QMessageBox::Yes ? answer : QMessageBox::Ok;
        });
    }
    // The message handler holds on to this object.
    Caller(const Caller &) = delete;
    Caller &operator=(const Caller &) = delete;

    // Null when no child has both this name and type T.
    template<typename T = QWidget>
    T *child(const QString &name) const { return window->findChild<T *>(name); }
    QPushButton *start() const { return child<QPushButton>(QStringLiteral("Btn_Start")); }
    QPushButton *reset() const { return child<QPushButton>(QStringLiteral("Btn_Reset")); }
    QLabel *cell(int number) const { return child<QLabel>(QStringLiteral("Lbl_Number(%1)").arg(number - 1)); }
    QString work() const { return child<QLabel>(QStringLiteral("Lbl_Wrk"))->text(); }
    QString display() const { return child<QLabel>(QStringLiteral("Lbl_Bingo"))->text(); }
    QCheckBox *sound() const { return child<QCheckBox>(QStringLiteral("Check1")); }
    MidiPlayer *player() const { return window->player(); }

    // The phase as read from the controls; anything else is reported as it is.
    QString phase() const
    {
        const bool roll = child<QTimer>(QStringLiteral("Timer1"))->isActive();
        const bool blink = child<QTimer>(QStringLiteral("Timer2"))->isActive();
        const bool stop = start()->text() == QLatin1String("&Stop!!");
        // isHidden() is false for a child not explicitly hidden, even while the window itself has
        // never been shown; isVisible() would be false there.
        const bool shown = !sound()->isHidden();
        const int v = work().toInt();
        if (!stop && start()->isEnabled() && !roll && !blink && shown && work() == QLatin1String("0"))
            return QStringLiteral("ready");
        if (stop && start()->isEnabled() && roll && !blink && !shown)
            return QStringLiteral("rolling");
        if (!stop && start()->isEnabled() && !roll && blink && shown && v >= 1 && v <= 75)
            return QStringLiteral("called");
        if (!stop && !start()->isEnabled() && !roll && blink && shown && v >= 1 && v <= 75)
            return QStringLiteral("finished");
        return QStringLiteral("caption %1, enabled %2, roll %3, blink %4, sound shown %5, work %6")
            .arg(start()->text()).arg(start()->isEnabled()).arg(roll).arg(blink).arg(shown).arg(work());
    }

    void draw()
    {
        // The tick between the two clicks is called directly, so a draw does not wait for the
        // timer.
        start()->click();
        window->Timer1_Timer();
        start()->click();
    }

    void bringTo(const QString &target)
    {
        // The counts assume a fresh window; an unknown target does nothing.
        if (target == QLatin1String("rolling")) {
            start()->click();
        } else if (target == QLatin1String("called")) {
            draw();
        } else if (target == QLatin1String("last roll")) {
            // 74 full draws and one more click leave the 75th roll running.
            for (int i = 0; i < 74; ++i)
                draw();
            start()->click();
        } else if (target == QLatin1String("finished")) {
            for (int i = 0; i < 75; ++i)
                draw();
        }
    }

    FixedRandom *random = nullptr;
    std::unique_ptr<Frm_Bingo> window;
    QList<Frm_Bingo::Message> messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // What the window showed while the last message was up.
    struct
    {
        QString display;
        bool startEnabled = false;
        bool lastCellMarked = false;
        bool blinking = false;
    } whileShown;

    // Every cell's background and text colour.
    QList<QColor> board() const
    {
        QList<QColor> colours;
        // Two entries a cell, background first: cell 10 is at indexes 18 and 19, and the list
        // holds 150.
        for (int n = 1; n <= 75; ++n)
            colours << background(cell(n)) << foreground(cell(n));
        return colours;
    }
};
