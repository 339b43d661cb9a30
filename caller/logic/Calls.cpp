/*
 * Turns a work text into its shown or spoken call by way of its integer value, and makes the
 * random values for the rolling display.
 */
#include "Calls.h"

#include "RandomSource.h"

namespace Calls {

int WorkValue(const QString &work)
{
    // toInt() gives 0 on failure, which falls outside every range below and so yields an empty
    // call.
    return work.toInt();
}

QString CallText(const QString &work)
{
    const int v = WorkValue(work);
    if (v > 0 && v < 16)
        return QStringLiteral("B-") + work;
    if (v > 15 && v < 31)
        return QStringLiteral("I-") + work;
    if (v > 30 && v < 46)
        return QStringLiteral("N-") + work;
    if (v > 45 && v < 61)
        return QStringLiteral("G-") + work;
    if (v > 60 && v < 76)
        return QStringLiteral("O-") + work;
    switch (v) {
    case 76: return QStringLiteral("★☆★");
    case 77: return QStringLiteral("☆★☆");
    case 78: return QStringLiteral("◇◆◇");
    case 79: return QStringLiteral("◆◇◆");
    case 80: return QStringLiteral("△▲△");
    default: return {};
    }
}

QString SpokenCall(const QString &work)
{
    const int v = WorkValue(work);
    if (v < 1 || v > 75)
        return {};
    // The only hyphen is the one CallText put in, so "B-7" becomes "B 7".
    return CallText(work).replace(u'-', u' ');
}

int RollValue(RandomSource &random)
{
    // Truncation turns 0 into 1, 0.5 into 41, and the largest value below 1 into 80.
    return static_cast<int>(80.0f * random.next() + 1.0f);
}

} // namespace Calls
