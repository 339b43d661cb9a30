#pragma once

#include "NumberPool.h"
#include "RandomSource.h"
#include "Voice.h"

#include <QMessageBox>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class MidiPlayer;
class Narrator;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

// The caller window: the board of 75 cells under B I N G O, the display, the
// Start/Stop button, Reset, About.. and Sound Enable. It makes what follows
// the game beside it and hands each the window's events and the controls it
// speaks of: the narrator, which tells a screen reader, and with a voice the
// room voice, which says the calls aloud.
//
// The game's phase lives in the controls and is read back from them: the
// Start button's caption says whether the drum rolls, the hidden label
// Lbl_Wrk holds the work value (the roll value while rolling, the number
// drawn last after a draw, "0" before the first draw), and a cell's colours
// say whether its number was drawn.
class Frm_Bingo : public QWidget
{
    Q_OBJECT

public:
    // With a voice the calls are spoken aloud for the room, and a screen
    // reader is then not told them. The window draws from its own random
    // source, reseeded from the clock at each new game, and plays its music
    // on its own player, on the system's audio output.
    explicit Frm_Bingo(std::unique_ptr<Voice> voice = {}, QWidget *parent = nullptr);
    ~Frm_Bingo() override;

signals:
    // The game's own events, for whatever follows the game from beside the
    // window (what a screen reader is told, a voice in the room).
    //
    // A roll has started: the button reads "&Stop!!" and the roll timer runs.
    void rollStarted();
    // A roll is about to end in a draw, before anything of the draw is shown;
    // last: the draw takes the pool's last number.
    void drawing(bool last);
    // A number has been drawn: it is on the display and its cell is marked,
    // and the pool no longer holds it. last: it was the pool's last number;
    // the end box comes after this.
    void drawn(int number, bool last);
    // The end box, after the last draw of `number`, is about to be shown, so
    // that a follower can describe it to a screen reader.
    void endBoxOpening(QMessageBox *box, int number);
    // The end box has been dismissed; Start is disabled right after.
    void endBoxClosed();
    // A reset was confirmed and the game is back in its initial state.
    void newGame();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    // The control event handlers, connected to their controls.
    void Btn_Start_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void Btn_Reset_Click();
    void Check1_Click();
    void Btn_About_Click();

private:
    // What a message box asks.
    struct Message
    {
        QString text;
        QString caption;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        // Over the board, so that the display and Start stay in sight; else
        // centred over the window.
        bool overBoard = false;
        // What a screen reader reads for the box after its title, in place
        // of the text: the text in English.
        QString description;
    };

    // Puts the game into its initial state: reseeded, pool full, board
    // white, "Bingo!" on the display, timers stopped, Start enabled.
    void GetInit();
    // Shows the call text of the work value on the display; leaves the
    // display alone for anything outside 1 to 80.
    void Appear();
    void beginMusic();
    void clearPlayerSwitch();
    void endMusic();
    QLabel *cellOf(const QString &work) const;
    // Shows the box, modal, and returns the answer; `opening` sees the box
    // just before it is shown.
    QMessageBox::StandardButton ask(const Message &message, const std::function<void(QMessageBox *)> &opening = {});
    // Where a box of the given size goes when it is to stand over the board:
    // centred on it, clear of the display's panel and Start, and on the
    // window's screen. In global coordinates.
    QPoint overBoard(const QSize &box) const;

    RandomSource m_random;
    // What a screen reader is told.
    Narrator *m_narrator = nullptr;
    NumberPool m_pool;

    QPushButton *m_reset = nullptr;
    MidiPlayer *m_player = nullptr;
    QLabel *m_work = nullptr;
    QCheckBox *m_sound = nullptr;
    QPushButton *m_about = nullptr;
    std::array<QLabel *, NumberPool::Size> m_cells{};
    QLabel *m_display = nullptr;
    QPushButton *m_start = nullptr;
    QTimer *m_rollTimer = nullptr;
    QTimer *m_blinkTimer = nullptr;
    bool m_painted = false;
};
