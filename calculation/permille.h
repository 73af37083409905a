#pragma once

#include <functional>
#include <optional>
#include <variant>

// The operands in the order in which the estimate takes them. Body weight enters twice: in the
// subtracted term and as the final divisor.
enum class Operand { L, VOL, KG, time, KGDivisor };
inline constexpr int operandCount = 5;

enum class PerMilleFailure { ZeroBodyWeight, OutOfRange };

// An operand that did not give a number.
struct NotANumber
{
    Operand operand;
    friend bool operator==(NotANumber, NotANumber) = default;
};

using PerMilleResult = std::variant<double, PerMilleFailure, NotANumber>;

// Gives an operand's value when the estimate needs it, or nothing when it is not a number.
using OperandSource = std::function<std::optional<double>(Operand)>;

// The per-mille estimate (l × 10 × vol × 0,8 − 0,1 × kg × time) × 0,7 ÷ kg, from the quantity in
// litres, the alcohol by volume in percent, the body weight in kilograms and the hours since
// drinking began. Evaluated in exactly this form, in eight steps: l × 10, × vol, × 0,8; then
// 0,1 × kg, × time; the difference, × 0,7, ÷ kg. Each operand is taken where it enters, and the
// first failure ends the estimate at its step: an operand that is not a number, a value beyond the
// range of a double, or the division by a body weight of 0. No operand is taken after it.
PerMilleResult computePerMille(const OperandSource &operands);

// The estimate of four numbers.
PerMilleResult computePerMille(double l, double vol, double kg, double time);
