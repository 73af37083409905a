/*
 * Looks up the field's rule first and converts the text only when there is one.
 */
#include "warnings.h"

#include "numbertext.h"

#include <algorithm>

std::optional<QStringView> warningFor(QStringView field, QStringView text, const QLocale &locale)
{
    const auto rule =
        std::find_if(warningRules.begin(), warningRules.end(),
                     [field](const WarningRule &rule) { return rule.field == field; });
    if (rule == warningRules.end())
        return std::nullopt;
    const std::optional<double> value = textToNumber(text, locale);
    // The threshold is widened to double, so 80.5 in KG still exceeds 80.
    if (value && *value > double(rule->threshold))
        return rule->message;
    return std::nullopt;
}
