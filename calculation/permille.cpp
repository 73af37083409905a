#include "permille.h"

#include <cmath>

std::variant<double, PerMilleFailure> computePerMille(double l, double vol, double kg, double time)
{
    // The quotients 8/10, 1/10 and 7/10, held at double precision.
    constexpr double eightTenths = 0.8;
    constexpr double oneTenth = 0.1;
    constexpr double sevenTenths = 0.7;

    if (kg == 0)
        return PerMilleFailure::ZeroBodyWeight;

    double drunk = l * 10;
    drunk = drunk * vol;
    drunk = drunk * eightTenths;
    double burnt = oneTenth * kg;
    burnt = burnt * time;
    double result = drunk - burnt;
    result = result * sevenTenths;
    result = result / kg;

    // An intermediate value beyond the range of a double stays infinite (or becomes NaN) through
    // every later step, so checking the result catches each of them.
    if (!std::isfinite(result))
        return PerMilleFailure::OutOfRange;
    return result;
}
