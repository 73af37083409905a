#include "handlers.h"

#include "advice.h"
#include "fieldaccess.h"
#include "fields.h"
#include "messageservice.h"
#include "numbertext.h"
#include "permille.h"
#include "warnings.h"

#include <array>

Handlers::Handlers(FieldAccess &fields, MessageService &messages, const QLocale &locale)
    : m_fields(fields), m_messages(messages), m_locale(locale)
{}

void Handlers::berechnenClick() const
{
    // The field each operand of the estimate is read from; body weight is read twice.
    constexpr std::array<QStringView, operandCount> operandFields{Field::L, Field::VOL, Field::KG,
                                                                  Field::time, Field::KG};
    // All five texts are read first; each is converted only where the estimate takes it, so a
    // failure is met at the step where it happens.
    std::array<QString, operandCount> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = m_fields.text(operandFields[i]);
    const PerMilleResult perMille = computePerMille(
        [&](Operand operand) { return textToNumber(texts[size_t(operand)], m_locale); });

    if (const auto *value = std::get_if<double>(&perMille)) {
        m_fields.setText(Field::PR, numberToText(*value, m_locale));
    } else if (const auto *notANumber = std::get_if<NotANumber>(&perMille)) {
        const QStringView field = operandFields[size_t(notANumber->operand)];
        QString prompt = FailureMessage::notANumber.toString();
        prompt += captionOf(field);
        m_messages.showCorrection(prompt, field);
    } else if (std::get<PerMilleFailure>(perMille) == PerMilleFailure::ZeroBodyWeight) {
        m_messages.showCorrection(FailureMessage::zeroBodyWeight.toString(), Field::KG);
    } else {
        m_messages.showMessage(FailureMessage::outOfRange.toString());
    }
}

void Handlers::change(QStringView field) const
{
    if (const auto message = warningFor(field, m_fields.text(field), m_locale))
        m_messages.showMessage(message->toString());
}

void Handlers::ratClick() const
{
    // Two reads and two tests of their own, not an if-else: the second read is a fresh one.
    if (adviceFor(m_fields.text(Field::PR)) == Advice::BelowThreshold)
        m_messages.showMessage(belowThresholdAdvice.toString());
    if (adviceFor(m_fields.text(Field::PR)) == Advice::AboveThreshold)
        m_messages.showMessage(aboveThresholdAdvice.toString());
}

void Handlers::picture1Click() const
{
    m_messages.showMessage(pictureMessage.toString());
}
