/*
 * Defines the music's log category; its default threshold drops warnings and below.
 */
#include "MusicLog.h"

Q_LOGGING_CATEGORY(lcMusic, "tamakoro.music", QtCriticalMsg)
