/*
 * Joins the window's signals to a voice it owns; the voice must not be null, since the lambdas use
 * it unchecked.
 */
#include "RoomVoice.h"

#include "Frm_Bingo.h"
#include "Voice.h"
#include "Words.h"

RoomVoice::RoomVoice(Frm_Bingo *window, std::unique_ptr<Voice> voice)
    : QObject(window)
    , m_voice(std::move(voice))
{
    setObjectName(QStringLiteral("RoomVoice"));
    connect(window, &Frm_Bingo::rollStarted, this, [this] { m_voice->stop(); });
    connect(window, &Frm_Bingo::newGame, this, [this] { m_voice->stop(); });
    connect(window, &Frm_Bingo::drawn, this, [this](int number, bool last) { m_voice->say(Words::atDraw(number, last)); });
}

// Here, where Voice is complete, so that the unique_ptr can delete it.
RoomVoice::~RoomVoice() = default;
