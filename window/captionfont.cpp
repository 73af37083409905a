#include "captionfont.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

bool captionFits(const QFont &font, const CaptionBox &box)
{
    const QFontMetrics metrics(font);
    const int width = box.size.width() - box.horizontalPadding;
    if (!box.wraps)
        return metrics.height() <= box.size.height() &&
               metrics.horizontalAdvance(box.caption) <= width;
    const QRect wrapped =
        metrics.boundingRect(QRect(0, 0, width, box.size.height()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, box.caption);
    return wrapped.width() <= width && wrapped.height() <= box.size.height();
}

QFont fittingFont(const QFont &defaultFont, const QList<CaptionBox> &boxes)
{
    constexpr qreal smallestPointSize = 5;
    QFont font = defaultFont;
    if (font.pointSizeF() <= 0) // a pixel-sized font: leave it as the platform chose it
        return font;

    // Widths grow about in proportion to the point size, so one measurement at the default size
    // tells which size to try first; each size tried costs a font load and a pass over the
    // captions at start-up.
    const QFontMetricsF metrics(font);
    qreal scale = 1;
    for (const CaptionBox &box : boxes) {
        const qreal width = box.wraps ? 0 : metrics.horizontalAdvance(box.caption);
        if (width > 0)
            scale = std::min(scale, (box.size.width() - box.horizontalPadding) / width);
    }
    auto allFit = [&font, &boxes] {
        return std::all_of(boxes.begin(), boxes.end(),
                           [&font](const CaptionBox &box) { return captionFits(font, box); });
    };
    qreal size = font.pointSizeF();
    if (scale < 1)
        size = std::max(smallestPointSize, std::round(size * scale * 2) / 2);
    for (font.setPointSizeF(size); !allFit() && size - 0.5 >= smallestPointSize;)
        font.setPointSizeF(size -= 0.5);
    return font;
}
