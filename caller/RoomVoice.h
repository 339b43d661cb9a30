#pragma once

#include <QObject>

#include <memory>

class Frm_Bingo;
class Voice;

// Speaks the game aloud for the room: at each draw the call as a person says
// it ("B 7"), at the last draw the call and the end ("O 75. Game over"), and
// nothing while the drum rolls. A roll or a new game stops the voice at
// once, so that it never speaks over the music. The window that makes it
// tells its screen reader's narrator the same, which then leaves the calls
// to the voice.
class RoomVoice : public QObject
{
    Q_OBJECT

public:
    // Speaks for the window, which it belongs to, through the voice.
    RoomVoice(Frm_Bingo *window, std::unique_ptr<Voice> voice);
    ~RoomVoice() override;

private:
    std::unique_ptr<Voice> m_voice;
};
