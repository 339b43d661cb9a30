#pragma once

#include <QObject>
#include <QString>

class Announcer;
class Frm_Bingo;
class QAbstractButton;
class QLabel;

// What a screen reader is told of the game, and when. It follows the
// window's own events (a roll's start, a draw, the last draw and its end box,
// a new game) and tells the screen reader what the controls alone do not:
// the call, the end of the game, a new game, which cells have been called,
// and where a control's new name would not be heard, the roll's start. Made first in the window, before any
// control, so that the screen reader meets the window and its display as
// this file describes them (the window as the application's frame, the
// display without a report of every roll value).
//
// Which screen reader does what, by version, is in docs/developers.md.
class Narrator : public QObject
{
    Q_OBJECT

public:
    explicit Narrator(Frm_Bingo *window);

    // What a screen reader reads for the cell of a number: its call, then
    // whether it has been called ("B 7", "B 7 called"). Flat review reads a
    // label's name, so this is how a host reads the board.
    static QString cellName(int number, bool called);
    // What the last announcement, and the room voice, say of the last call:
    // "B 7. Game over".
    static QString lastCall(int number);
    // What the end box tells a screen reader besides its caption and text:
    // the last call and the end, as the last announcement has them, or,
    // with the calls spoken aloud, nothing, since the voice has just said
    // both and a host would hear them twice.
    QString endBoxDescription(int number) const;

    // Whether the calls are spoken aloud for the room; the screen reader is
    // then not told them, so that a host does not hear each call twice.
    void setCallsSpokenAloud(bool spoken) { m_callsSpokenAloud = spoken; }

private:
    void onRollStarted();
    void onDrawing(bool last);
    void onDrawn(int number, bool last);
    void onEndBoxClosed();
    void onNewGame();

    QAbstractButton *start() const;
    QLabel *display() const;
    QLabel *cell(int number) const;

    Frm_Bingo *m_window;
    Announcer *m_announcer;
    bool m_callsSpokenAloud = false;
};
