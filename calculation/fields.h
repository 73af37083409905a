#pragma once

#include <QStringView>

#include <array>

// The five number fields by control name, with the caption of the label that names each.
namespace Field {
inline constexpr QStringView KG = u"KG";
inline constexpr QStringView L = u"L";
inline constexpr QStringView VOL = u"VOL";
inline constexpr QStringView time = u"time";
inline constexpr QStringView PR = u"PR";
} // namespace Field

struct FieldCaption
{
    QStringView field;
    QStringView caption;
};

inline constexpr std::array<FieldCaption, 5> fieldCaptions{{
    {Field::KG, u"Körpergewicht in Kg"},
    {Field::L, u"Menge des Getränkes in Liter"},
    {Field::VOL, u"Volumen % Alkohol des Getränkes"},
    {Field::time, u"Stunden seit Beginn des Trinkens"},
    {Field::PR, u"Promill Alkohol im Blut"},
}};

inline constexpr QStringView captionOf(QStringView field)
{
    for (const FieldCaption &entry : fieldCaptions) {
        if (entry.field == field)
            return entry.caption;
    }
    return {};
}
