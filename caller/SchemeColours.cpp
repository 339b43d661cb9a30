/*
 * Decides whether a system colour can stay beside a fixed one, by comparing their contrast ratio
 * with LeastContrast. The system palette is read at each call, so a change of scheme takes effect
 * only when the colours are worked out again.
 */
#include "SchemeColours.h"

#include <QGuiApplication>

#include <cmath>

const QColor SchemeColours::LightText(0x00, 0x00, 0x00);
const QColor SchemeColours::LightWindow(0xFF, 0xFF, 0xFF);

namespace {

// WCAG's relative luminance of an sRGB colour.
qreal luminance(const QColor &colour)
{
    const auto linear = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

QColor SchemeColours::systemOr(QPalette::ColorRole role, const QColor &fixed, const QColor &light,
                               QPalette::ColorGroup group)
{
    const QColor system = QGuiApplication::palette().color(group, role);
    // White system text on a fixed white cell gives 1.05 / 1.05 = 1, below 4.5, so the light value
    // is returned.
    return contrast(system, fixed) >= LeastContrast ? system : light;
}

void SchemeColours::apply(QPalette &palette, QPalette::ColorRole role, const QColor &fixed, const QColor &light)
{
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        palette.setColor(group, role, systemOr(role, fixed, light, group));
}

qreal SchemeColours::contrast(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
