#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cmath>

// The window is laid out in twips. This is the one place that turns them into logical pixels;
// Qt's device pixel ratio then scales the whole window on a high-DPI screen.
namespace Twips {
inline constexpr int perPixel = 15;

inline int toPixels(int twips)
{
    return int(std::lround(double(twips) / perPixel));
}

inline QPoint point(int x, int y)
{
    return {toPixels(x), toPixels(y)};
}

inline QSize size(int width, int height)
{
    return {toPixels(width), toPixels(height)};
}

inline QRect rect(int left, int top, int width, int height)
{
    return {point(left, top), size(width, height)};
}
} // namespace Twips
