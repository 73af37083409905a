/*
 * Maps a single text ordering to advice; an empty text sorts first and so counts as below.
 */
#include "advice.h"

#include "textcompare.h"

Advice adviceFor(QStringView text)
{
    const std::strong_ordering order = compareTexts(text, adviceThreshold);
    if (order < 0)
        return Advice::BelowThreshold;
    if (order > 0)
        return Advice::AboveThreshold;
    return Advice::NoAdvice;
}
