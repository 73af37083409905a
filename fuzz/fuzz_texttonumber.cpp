// textToNumber never crashes, accepts only finite numbers, and what it accepts survives
// numberToText and back to 15 significant digits.
#include "fuzzinput.h"
#include "numberreference.h"
#include "numbertext.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QLocale locale = input.locale();
    const QString text = input.text();

    const std::optional<double> value = textToNumber(text, locale);
    if (!value)
        return 0;
    FUZZ_CHECK(std::isfinite(*value));
    const std::optional<double> back = textToNumber(numberToText(*value, locale), locale);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == roundedTo15Digits(*value));
    return 0;
}
