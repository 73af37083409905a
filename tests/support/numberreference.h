#pragma once

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// x rounded to 15 significant digits (ties to even, as printf rounds), by the C library in its
// default "C" locale: what a number written as a field text must read back as. The largest
// doubles round to a value just beyond the range, which reads back as the largest double.
inline double roundedTo15Digits(double x)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", x);
    const double rounded = std::strtod(text, nullptr);
    return std::isfinite(rounded) ? rounded : std::copysign(DBL_MAX, x);
}
