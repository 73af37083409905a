#pragma once

#include "fields.h"

#include <QLocale>
#include <QStringView>

#include <array>
#include <optional>

// A plausibility rule: the field it watches, by control name, the threshold above which it
// fires, and its message.
struct WarningRule
{
    QStringView field;
    int threshold;
    QStringView message;
};

inline constexpr std::array<WarningRule, 5> warningRules{{
    {Field::KG, 80, u"Versuchs mal mit abnehmen!"},
    {Field::L, 6, u"Das glaubst du doch wohl selber nicht!"},
    {Field::VOL, 60, u"Trink das besser nicht!"},
    {Field::time, 8, u"Du Dauersäufer"},
    {Field::PR, 4, u"Call 112 for closer information"},
}};

inline constexpr QStringView pictureMessage = u"S A U F E N ! ! !";

// The warning for a field's whole text: its rule's message when the text reads as a number
// strictly above the rule's threshold; nothing at or below it, for a text that is not a number
// (a field emptied or being typed) and for a field without a rule.
std::optional<QStringView> warningFor(QStringView field, QStringView text, const QLocale &locale);
