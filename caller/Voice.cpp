/*
 * Finds the speech module relative to the executable, whatever the working directory, and reports
 * a failed load.
 */
#include "Voice.h"

#include <QCoreApplication>

std::unique_ptr<Voice> Voice::system()
{
    QString why;
    std::unique_ptr<Voice> voice = loadModule<Voice>(
        QCoreApplication::applicationDirPath() + QStringLiteral("/" TAMAKORO_MODULE_FROM_BIN "/tamakoro-voice"), &why);
    if (!voice)
        tellVoiceSilent(why);
    return voice;
}
