#include "captionfont.h"

#include <QFontMetrics>

#include <algorithm>

bool captionFits(const QFont &font, const CaptionBox &box)
{
    const QFontMetrics metrics(font);
    const int width = box.size.width() - box.horizontalPadding;
    if (box.size.height() < 2 * metrics.lineSpacing())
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
    auto allFit = [&font, &boxes] {
        return std::all_of(boxes.begin(), boxes.end(),
                           [&font](const CaptionBox &box) { return captionFits(font, box); });
    };
    while (!allFit() && font.pointSizeF() - 0.5 >= smallestPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}
