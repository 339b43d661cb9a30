#pragma once

#include <QLoggingCategory>

// Why the music is silent (no soundfont, no audio output, a synthesizer module
// from another build: warnings) and what the synthesizer and the sound
// libraries report (debug). Off unless enabled with
// QT_LOGGING_RULES="tamakoro.music=true", so a normal run prints nothing.
Q_DECLARE_LOGGING_CATEGORY(lcMusic)
