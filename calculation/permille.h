#pragma once

#include <variant>

enum class PerMilleFailure { ZeroBodyWeight, OutOfRange };

// The per-mille estimate (l × 10 × vol × 0,8 − 0,1 × kg × time) × 0,7 ÷ kg, from the quantity
// in litres, the alcohol by volume in percent, the body weight in kilograms and the hours since
// drinking began. Evaluated step by step in exactly this form; body weight 0 and a value beyond
// the range of a double are failures.
std::variant<double, PerMilleFailure> computePerMille(double l, double vol, double kg, double time);
