/*
 * Connects the window's signals to the voice: a draw is spoken, while a roll or a new game cuts
 * speech off.
 */
#include "RoomVoice.h"

#include "Calls.h"
#include "Frm_Bingo.h"
#include "Narrator.h"
#include "Voice.h"

// The narrator is looked up only here, so one made later would still announce the calls itself.
RoomVoice::RoomVoice(Frm_Bingo *window, std::unique_ptr<Voice> voice)
    : QObject(window)
    , m_voice(std::move(voice))
{
    setObjectName(QStringLiteral("RoomVoice"));
    // The screen reader gives the calls over to the voice.
    if (auto *narrator = window->findChild<Narrator *>())
        narrator->setCallsSpokenAloud(true);
    connect(window, &Frm_Bingo::rollStarted, this, [this] { m_voice->stop(); });
    connect(window, &Frm_Bingo::newGame, this, [this] { m_voice->stop(); });
    connect(window, &Frm_Bingo::drawn, this, [this](int number, bool last) { m_voice->say(CallOf(number, last)); });
}

// Defaulted here, where Voice is a complete type, as unique_ptr's deleter requires.
RoomVoice::~RoomVoice() = default;

QString RoomVoice::CallOf(int number, bool last)
{
    return last ? Narrator::lastCall(number) : Calls::SpokenCall(QString::number(number));
}
