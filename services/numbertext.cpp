#include "numbertext.h"

#include "decimalreading.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr int significantDigits = 15;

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

// A decimal number's significant digits, without leading or trailing zeros, and its decimal
// exponent in scientific form: 1.5e308 and 15e307 are both {"15", 308}. Compared as a pair, two
// such numbers of the same exponent order as their digit strings do.
struct Magnitude
{
    std::string digits;
    long long exponent = 0;
};

// The normalized form's magnitude; the form is sure to hold at least one digit.
Magnitude magnitudeOf(const std::string &ascii)
{
    Magnitude magnitude;
    long long pointPosition = 0; // digits before the decimal point
    bool beforePoint = true;
    size_t pos = ascii[0] == '-' || ascii[0] == '+' ? 1 : 0;
    for (; pos < ascii.size() && ascii[pos] != 'e'; ++pos) {
        if (ascii[pos] == '.') {
            beforePoint = false;
        } else if (magnitude.digits.empty() && ascii[pos] == '0') {
            if (!beforePoint)
                --pointPosition; // a leading zero after the point
        } else {
            magnitude.digits += ascii[pos];
            if (beforePoint)
                ++pointPosition;
        }
    }
    long long exponent = 0;
    if (pos < ascii.size()) {
        bool negative = ascii[++pos] == '-';
        if (ascii[pos] == '-' || ascii[pos] == '+')
            ++pos;
        // Any exponent beyond a billion is out of range either way; stop before it overflows.
        for (; pos < ascii.size() && exponent < 1'000'000'000; ++pos)
            exponent = exponent * 10 + (ascii[pos] - '0');
        if (negative)
            exponent = -exponent;
    }
    while (!magnitude.digits.empty() && magnitude.digits.back() == '0')
        magnitude.digits.pop_back();
    magnitude.exponent = exponent + pointPosition - 1;
    return magnitude;
}

// What numberToText writes for the largest double, as a Magnitude.
constexpr std::string_view largestWrittenDigits = "179769313486232";
constexpr long long largestWrittenExponent = 308;

} // namespace

std::optional<double> textToNumber(QStringView text, const QLocale &locale)
{
    const std::optional<std::string> ascii = normalized(text.trimmed(), locale.decimalPoint());
    if (!ascii)
        return std::nullopt;

    // Read in the C locale's form whatever the application's locale, and rounded correctly, the
    // same on every system.
    const char *begin = ascii->data();
    const char *end = begin + ascii->size();
    if (*begin == '+')
        ++begin; // from_chars takes no plus sign
    double value = 0;
    const std::from_chars_result result = readDecimal(begin, end, value);
    if (result.ec == std::errc{} && result.ptr == end && std::isfinite(value))
        return value;
    if (result.ec != std::errc::result_out_of_range || result.ptr != end)
        return std::nullopt;

    // Out of range: too small reads as zero (as correct rounding would give it); too large fails,
    // but for numberToText's largest double, 1.79769313486232E+308, which lies just beyond it.
    const Magnitude magnitude = magnitudeOf(*ascii);
    const double sign = ascii->front() == '-' ? -1.0 : 1.0;
    if (magnitude.exponent < 0)
        return std::copysign(0.0, sign);
    if (magnitude.exponent == largestWrittenExponent && magnitude.digits <= largestWrittenDigits)
        return std::copysign(DBL_MAX, sign);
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
