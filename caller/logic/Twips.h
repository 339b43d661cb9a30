#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The layouts are given in twips: 1440 to the inch, 15 to a pixel at 96 dots
// per inch. Qt's device-independent pixels then scale them on HiDPI screens.
namespace Twips {

constexpr int toPixels(int twips) { return twips / 15; }

constexpr QPoint point(int left, int top) { return { toPixels(left), toPixels(top) }; }
constexpr QSize size(int width, int height) { return { toPixels(width), toPixels(height) }; }
constexpr QRect rect(int left, int top, int width, int height)
{
    return { point(left, top), size(width, height) };
}

} // namespace Twips
