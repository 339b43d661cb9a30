#pragma once

#include "NumberPool.h"

#include <QObject>
#include <QString>

#include <array>

class Announcer;
class Frm_Bingo;
class QAbstractButton;
class QLabel;

// What a screen reader is told of the game, and when. It follows the
// window's own events (a roll's start, a draw, the last draw and its end box,
// a new game) and tells the screen reader what the controls alone do not:
// the call, the end of the game, a new game, which cells have been called,
// and where a control's new name would not be heard, the roll's start. Made
// first in the window, before any control, so that the screen reader meets
// the window and its display as this file describes them (the window as the
// application's frame, the display without a report of every roll value);
// the window hands it the controls it speaks of as it makes them.
//
// Which screen reader does what, by version, is in docs/developers.md.
class Narrator : public QObject
{
    Q_OBJECT

public:
    // Follows the window's events. With the calls spoken aloud for the room
    // the screen reader is not told them, so that a host does not hear each
    // call twice, and the end box says nothing of its own: the voice has
    // just said the last call and the end.
    Narrator(Frm_Bingo *window, bool callsSpokenAloud);

    // The display, handed as soon as it is made, before it is named or
    // given a text, which a screen reader could ask about.
    void describeDisplay(QLabel *display);
    // The Start button and the board's cells, the cell of number n at n - 1.
    void speakOf(QAbstractButton *start, const std::array<QLabel *, NumberPool::Size> &cells);

private:
    void onRollStarted();
    void onDrawing(bool last);
    void onDrawn(int number, bool last);
    void onNewGame();

    QAbstractButton *start() const;
    QLabel *display() const;
    QLabel *cell(int number) const;

    Announcer *m_announcer;
    const bool m_callsSpokenAloud;
    QAbstractButton *m_start = nullptr;
    QLabel *m_display = nullptr;
    std::array<QLabel *, NumberPool::Size> m_cells{};
};
