#pragma once

#include <QColor>
#include <QPalette>

// The one rule by which both windows read on any colour scheme.
//
// The layout was drawn against a light scheme. It fixes some colours (the
// white cells, the grey caller window, About's black texts) and takes others
// from the system (the cells' button text, Sound Enable's text, About's
// window background). A colour taken from the system stays the system's
// where it reads against the fixed colour next to it, which it does on every
// light scheme, so there nothing changes; where it does not (a dark or an
// inverted high-contrast scheme: near-white digits on a white cell), the
// light value the layout was drawn for stands in. The fixed colours never
// change.
class SchemeColours
{
public:
    // The least contrast at which a text reads: WCAG's for body text.
    static constexpr qreal LeastContrast = 4.5;

    // The light values the layout was drawn for: black text, as in every
    // light palette, and a white window, as light as any light scheme's
    // (Qt's own #EFEFEF, Adwaita's #F6F5F4, high contrast's white), so that
    // black text on it reads at least as well as on any of them.
    static const QColor LightText;
    static const QColor LightWindow;

    // The system's colour for a role of the application's palette where it
    // reads against the fixed colour next to it; else the light value.
    static QColor systemOr(QPalette::ColorRole role, const QColor &fixed, const QColor &light,
                           QPalette::ColorGroup group = QPalette::Active);
    // The same for a widget's palette, in the groups a shown window paints
    // with (active and inactive); a disabled text is left to the system.
    static void apply(QPalette &palette, QPalette::ColorRole role, const QColor &fixed, const QColor &light);

    // WCAG's contrast ratio of two colours: 1 (the same) to 21 (black on white).
    static qreal contrast(const QColor &a, const QColor &b);
};
