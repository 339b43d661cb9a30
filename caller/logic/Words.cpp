/*
 * Builds the texts from one another, so that the wording of a call comes from Calls::SpokenCall
 * alone.
 */
#include "Words.h"

#include "Calls.h"

namespace Words {

QString call(int number)
{
    // Outside 1 to 75 the call is empty: lastCall(76) would give just ". Game over".
    return Calls::SpokenCall(QString::number(number));
}

QString lastCall(int number)
{
    return call(number) + QStringLiteral(". Game over");
}

QString atDraw(int number, bool last)
{
    return last ? lastCall(number) : call(number);
}

QString cellName(int number, bool called)
{
    return called ? call(number) + QStringLiteral(" called") : call(number);
}

QString rolling()
{
    return QStringLiteral("Rolling");
}

QString newGame()
{
    return QStringLiteral("New game");
}

QString resetDescription()
{
    return QStringLiteral("Start over? Everything so far will be erased.");
}

} // namespace Words
