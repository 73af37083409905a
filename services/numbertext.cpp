#include "numbertext.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <locale.h>
#include <stdlib.h>
#include <string>

namespace {

constexpr int significantDigits = 15;

// The application sets the C library's numeric locale from the environment, so plain strtod
// would expect a decimal comma under German settings. Parsing always uses the C locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Copies the digits at text[pos...] to ascii and returns how many there were.
qsizetype takeDigits(QStringView text, qsizetype &pos, std::string &ascii)
{
    const qsizetype start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ascii += char(text[pos++].unicode());
    return pos - start;
}

// Checks the grammar and rewrites the number with ASCII '.' as its decimal point.
std::optional<std::string> normalized(QStringView text, QStringView decimalPoint)
{
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    qsizetype pos = 0;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
        ascii += char(text[pos++].unicode());

    qsizetype digits = takeDigits(text, pos, ascii);
    if (text.sliced(pos).startsWith(decimalPoint)) {
        pos += decimalPoint.size();
        ascii += '.';
        digits += takeDigits(text, pos, ascii);
    }
    if (digits == 0)
        return std::nullopt;

    if (pos < text.size() && (text[pos] == u'E' || text[pos] == u'e')) {
        ++pos;
        ascii += 'e';
        if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
            ascii += char(text[pos++].unicode());
        if (takeDigits(text, pos, ascii) == 0)
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    return ascii;
}

} // namespace

std::optional<double> textToNumber(QStringView text, const QLocale &locale)
{
    const std::optional<std::string> ascii = normalized(text.trimmed(), locale.decimalPoint());
    if (!ascii)
        return std::nullopt;

    // strtod rounds correctly; underflow gives zero or a subnormal number, which is fine.
    const double value = strtod_l(ascii->c_str(), nullptr, cLocale());
    if (std::isfinite(value))
        return value;

    // numberToText writes the largest double, rounded to 15 digits, as 1.79769313486232E+308,
    // which lies just beyond it: read such a text back as the largest double, not as a failure.
    static const long double largestWritten = strtold_l("1.79769313486232e308", nullptr, cLocale());
    const long double wide = strtold_l(ascii->c_str(), nullptr, cLocale());
    if (std::isfinite(wide) && std::fabs(wide) <= largestWritten)
        return std::copysign(DBL_MAX, double(wide));
    return std::nullopt;
}

QString numberToText(double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        return QStringLiteral("0"); // also for -0

    // Like printf's %.15g: exponent form below 1e-04 and from 1e+15 on, no trailing zeros,
    // at least two exponent digits.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, significantDigits);
    QString text;
    text.reserve(result.ptr - buffer);
    for (const char *c = buffer; c != result.ptr; ++c) {
        if (*c == '.')
            text += locale.decimalPoint();
        else if (*c == 'e')
            text += u'E';
        else
            text += QLatin1Char(*c);
    }
    return text;
}
