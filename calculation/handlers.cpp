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
    // Body weight enters the estimate twice, and is read twice.
    const std::array<QStringView, 5> order{Field::L, Field::VOL, Field::KG, Field::time, Field::KG};
    std::array<QString, 5> texts;
    for (size_t i = 0; i < order.size(); ++i)
        texts[i] = m_fields.text(order[i]);

    std::array<double, 5> values{};
    for (size_t i = 0; i < order.size(); ++i) {
        const std::optional<double> value = textToNumber(texts[i], m_locale);
        if (!value) {
            m_messages.showCorrection(QStringLiteral("Bitte eine Zahl eingeben: ") +
                                          captionOf(order[i]).toString(),
                                      order[i]);
            return;
        }
        values[i] = *value;
    }

    // The second read of KG meets the same text as the first, so it gives the same divisor.
    const auto perMille = computePerMille(values[0], values[1], values[2], values[3]);
    if (const auto *failure = std::get_if<PerMilleFailure>(&perMille)) {
        if (*failure == PerMilleFailure::ZeroBodyWeight)
            m_messages.showCorrection(QStringLiteral("Das Körpergewicht darf nicht 0 sein."),
                                      Field::KG);
        else
            m_messages.showMessage(
                QStringLiteral("Das Ergebnis liegt außerhalb des darstellbaren Bereichs."));
        return;
    }
    m_fields.setText(Field::PR, numberToText(std::get<double>(perMille), m_locale));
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
