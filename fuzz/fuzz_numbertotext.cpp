// numberToText over every finite double: the text reads back to 15 significant digits, and it
// holds no group separator, no "-0", "nan" or "inf".
#include "fuzzinput.h"
#include "numberreference.h"
#include "numbertext.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QLocale locale = input.locale();
    const double value = input.number();

    const QString text = numberToText(value, locale);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(text.isEmpty());
        return 0;
    }
    FUZZ_CHECK(text != u"-0");
    FUZZ_CHECK(!text.contains(u"nan", Qt::CaseInsensitive));
    FUZZ_CHECK(!text.contains(u"inf", Qt::CaseInsensitive));
    FUZZ_CHECK(!text.contains(locale.groupSeparator()) || locale.groupSeparator().isEmpty());
    const std::optional<double> back = textToNumber(text, locale);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == roundedTo15Digits(value));
    return 0;
}
