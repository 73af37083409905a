#include "permille.h"

#include <cmath>

namespace {

// The steps of one estimate: each operand is taken, and each intermediate value checked, as the
// estimate reaches it. After the first failure no operand is taken any more, and the steps that
// remain compute on zeros without effect.
class Evaluation
{
public:
    explicit Evaluation(const OperandSource &operands) : m_operands(operands) {}

    double operand(Operand which)
    {
        if (m_failure)
            return 0;
        const std::optional<double> value = m_operands(which);
        if (!value)
            m_failure = NotANumber{which};
        return value.value_or(0);
    }

    double step(double value)
    {
        if (!m_failure && !std::isfinite(value))
            m_failure = PerMilleFailure::OutOfRange;
        return value;
    }

    double divide(double dividend, double divisor)
    {
        if (!m_failure && divisor == 0)
            m_failure = PerMilleFailure::ZeroBodyWeight; // also 0 ÷ 0 and a divisor of -0
        return m_failure ? 0 : step(dividend / divisor);
    }

    PerMilleResult outcome(double value) const { return m_failure ? *m_failure : value; }

private:
    const OperandSource &m_operands;
    std::optional<PerMilleResult> m_failure;
};

} // namespace

PerMilleResult computePerMille(const OperandSource &operands)
{
    // The quotients 8/10, 1/10 and 7/10, held at double precision.
    constexpr double eightTenths = 0.8;
    constexpr double oneTenth = 0.1;
    constexpr double sevenTenths = 0.7;

    Evaluation estimate(operands);
    double drunk = estimate.step(estimate.operand(Operand::L) * 10);
    drunk = estimate.step(drunk * estimate.operand(Operand::VOL));
    drunk = estimate.step(drunk * eightTenths);
    double burnt = estimate.step(oneTenth * estimate.operand(Operand::KG));
    burnt = estimate.step(burnt * estimate.operand(Operand::time));
    double result = estimate.step(drunk - burnt);
    result = estimate.step(result * sevenTenths);
    result = estimate.divide(result, estimate.operand(Operand::KGDivisor));
    return estimate.outcome(result);
}

PerMilleResult computePerMille(double l, double vol, double kg, double time)
{
    return computePerMille([&](Operand operand) -> std::optional<double> {
        switch (operand) {
        case Operand::L:
            return l;
        case Operand::VOL:
            return vol;
        case Operand::KG:
        case Operand::KGDivisor:
            return kg;
        case Operand::time:
            return time;
        }
        return std::nullopt;
    });
}
