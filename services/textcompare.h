#pragma once

#include <QStringView>

#include <algorithm>
#include <compare>

// Compares two texts by their 16-bit character codes from the first on: the first difference
// decides, and a proper prefix sorts first. No case folding, collation, trimming or numbers.
inline std::strong_ordering compareTexts(QStringView left, QStringView right)
{
    return std::lexicographical_compare_three_way(left.utf16(), left.utf16() + left.size(),
                                                  right.utf16(), right.utf16() + right.size());
}
