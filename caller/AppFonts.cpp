/*
 * Prepares Qt's font handling through an environment variable and a table of substitutes, which Qt
 * turns to when a requested family is not installed.
 */
#include "AppFonts.h"

#include <QFont>
#include <QtGlobal>

namespace AppFonts {

void allowSynthesizedBold()
{
    qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
}

void installSubstitutions()
{
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    // The full-width and the plain spelling are different keys to Qt, so each needs its own entry.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

} // namespace AppFonts
