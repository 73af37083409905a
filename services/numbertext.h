#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

// Reads a field text as a number in the locale's number format: an optional sign, digits, the
// locale's decimal separator with a fraction, an optional exponent, blanks around it. Group
// separators, "nan", "inf" and values beyond the range of a double are rejected.
std::optional<double> textToNumber(QStringView text, const QLocale &locale);

// Writes a number in the general form with at most 15 significant digits, the locale's decimal
// separator, no group separators and no trailing zeros; exponent form (1E-05) below 1E-04 and
// from 1E+15 on. A non-finite number, which no caller passes, gives the empty text.
QString numberToText(double value, const QLocale &locale);
