// warningFor and adviceFor over arbitrary field names and texts: total, and their answers are
// the program's own texts, decided as their rules say.
#include "advice.h"
#include "fuzzinput.h"
#include "numbertext.h"
#include "textcompare.h"
#include "warnings.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QLocale locale = input.locale();
    // Bytes 0 to 4 pick a field that has a rule, and exhausted input gives 0, hence KG; larger
    // bytes take an arbitrary name from the input.
    const uint8_t choice = input.byte();
    const QString field =
        choice < warningRules.size() ? warningRules[choice].field.toString() : input.text();
    const QString text = input.text();

    const auto rule = std::find_if(warningRules.begin(), warningRules.end(),
                                   [&](const WarningRule &r) { return r.field == field; });
    const auto warning = warningFor(field, text, locale);
    if (warning) {
        // Has to come first: it aborts on the end iterator, which the next check would
        // dereference.
        FUZZ_CHECK(rule != warningRules.end());
        FUZZ_CHECK(*warning == rule->message);
        const std::optional<double> value = textToNumber(text, locale);
        FUZZ_CHECK(value && *value > rule->threshold);
    }

    const Advice advice = adviceFor(text);
    const std::strong_ordering order = compareTexts(text, adviceThreshold);
    // Together with the next check this settles AboveThreshold too: neither equal nor less leaves
    // only greater.
    FUZZ_CHECK((advice == Advice::NoAdvice) == (order == 0));
    FUZZ_CHECK((advice == Advice::BelowThreshold) == (order < 0));
    // Ties the ordering to plain string equality, so "0,50" or an empty text must not come out as
    // NoAdvice.
    FUZZ_CHECK((advice == Advice::NoAdvice) == (text == adviceThreshold));
    return 0;
}
