#pragma once

#include "BoxAnswerer.h"
#include "Colours.h"
#include "FixedRandom.h"
#include "Frm_Bingo.h"
#include "OfferedSynth.h"
#include "SynthEngine.h"
#include "Voice.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

// Fires a timer's tick at once, as if its interval had passed.
inline void tick(QTimer *timer)
{
    QMetaObject::invokeMethod(timer, "timeout");
}

// A caller window with fixed random values, answered message boxes, music
// on the engine given, by default none (silence), and the voice given, by
// default none. With an engine the window is shown, as the program shows
// it, and its player has taken the engine once the caller is made.
struct Caller
{
    explicit Caller(QList<float> values = { 0.0f, 0.5f, 0.9f }, std::unique_ptr<SynthEngine> engine = {},
                    std::unique_ptr<Voice> voice = {})
        : random(std::move(values))
        , synth(engine ? std::make_unique<OfferedSynth>(std::move(engine)) : std::make_unique<OfferedSynth>())
        , window(std::make_unique<Frm_Bingo>(std::move(voice)))
    {
        boxes.shown = [this](QMessageBox *) {
            const QLabel *last = cell(work().toInt());
            whileShown = { display(), start()->isEnabled(),
                           last && background(last) == MarkedBack && foreground(last) == MarkedText,
                           child<QTimer>(QStringLiteral("Timer2"))->isActive() };
        };
        if (synth->asked())
            qFatal("the player loaded its synthesizer before its window was up");
    }
    // Shows the window, whose first paint has the player load the engine,
    // and waits for that.
    bool playsMusic()
    {
        window->show();
        return QTest::qWaitFor([this] { return synth->asked(); }, 5000) && synth->found();
    }
    // The answerer's note holds on to this object.
    Caller(const Caller &) = delete;
    Caller &operator=(const Caller &) = delete;

    template<typename T = QWidget>
    T *child(const QString &name) const { return window->findChild<T *>(name); }
    QPushButton *start() const { return child<QPushButton>(QStringLiteral("Btn_Start")); }
    QPushButton *reset() const { return child<QPushButton>(QStringLiteral("Btn_Reset")); }
    QLabel *cell(int number) const { return child<QLabel>(QStringLiteral("Lbl_Number(%1)").arg(number - 1)); }
    QString work() const { return child<QLabel>(QStringLiteral("Lbl_Wrk"))->text(); }
    QString display() const { return child<QLabel>(QStringLiteral("Lbl_Bingo"))->text(); }
    QCheckBox *sound() const { return child<QCheckBox>(QStringLiteral("Check1")); }
    QTimer *rollTimer() const { return child<QTimer>(QStringLiteral("Timer1")); }
    QTimer *blinkTimer() const { return child<QTimer>(QStringLiteral("Timer2")); }
    void rollTick() const { tick(rollTimer()); }
    void blinkTick() const { tick(blinkTimer()); }

    // How many numbers the pool still holds, as a host finds it out: by
    // drawing until the end box comes, with the last. Ends the game.
    int drawsLeft()
    {
        const bool wasAnswering = std::exchange(boxes.answering, true);
        const qsizetype before = boxes.boxes.size();
        int draws = 0;
        while (start()->isEnabled() && boxes.boxes.size() == before && draws <= 75) {
            if (start()->text() != QLatin1String("&Stop!!"))
                start()->click();
            start()->click();
            ++draws;
        }
        boxes.answering = wasAnswering;
        return draws;
    }

    // The phase as read from the controls; anything else is reported as it is.
    QString phase() const
    {
        const bool roll = rollTimer()->isActive();
        const bool blink = blinkTimer()->isActive();
        const bool stop = start()->text() == QLatin1String("&Stop!!");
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
        start()->click();
        rollTick();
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

    // Whether a box stood over the board: clear of the display's panel, to
    // its left, and level with the board.
    bool overBoard(const QRect &frame) const
    {
        const QRect board(cell(1)->mapToGlobal(QPoint(0, 0)), cell(75)->mapToGlobal(cell(75)->rect().bottomRight()));
        const QWidget *panel = child(QStringLiteral("Lbl_Dummy"));
        return frame.right() < panel->mapToGlobal(QPoint(0, 0)).x() && frame.center().y() > board.top()
            && frame.center().y() < board.bottom();
    }

    FixedRandom random;
    // Made before the window, whose player it answers.
    std::unique_ptr<OfferedSynth> synth;
    BoxAnswerer boxes;
    std::unique_ptr<Frm_Bingo> window;
    // What the window showed while the last box was up.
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
