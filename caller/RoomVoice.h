#pragma once

#include <QObject>

#include <memory>

class Frm_Bingo;
class Voice;

// Speaks the game aloud for the room: at each draw the call as a person says
// it ("B 7"), at the last draw the call and the end ("O 75. Game over"), and
// nothing while the drum rolls. A roll or a new game stops the voice at
// once, so that it never speaks over the music. A screen reader is then not
// told the calls: the voice says them.
class RoomVoice : public QObject
{
    Q_OBJECT

public:
    // Speaks for the window, which it belongs to, through the voice.
    RoomVoice(Frm_Bingo *window, std::unique_ptr<Voice> voice);
    ~RoomVoice() override;

    // What is said at a draw.
    static QString CallOf(int number, bool last);

private:
    std::unique_ptr<Voice> m_voice;
};
