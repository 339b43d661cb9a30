#pragma once

#include <QLoggingCategory>

// FluidSynth's and the ALSA library's messages. Off unless enabled with
// QT_LOGGING_RULES="tamakoro.music.debug=true", so a normal run prints nothing.
Q_DECLARE_LOGGING_CATEGORY(lcMusic)
