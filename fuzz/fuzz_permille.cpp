// The estimate over four arbitrary texts, through the click handler: it fails and leaves every
// field as it was, or it writes a finite number into PR, never anything else.
#include "fakewindow.h"
#include "fuzzinput.h"
#include "handlers.h"
#include "numbertext.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QLocale locale = input.locale();
    FakeWindow window;
    for (const char16_t *name : {u"L", u"VOL", u"KG", u"time"})
        window.texts.insert(QString::fromUtf16(name), input.text());
    const auto sets = [&window] { return window.log.count(QStringLiteral("set returns")); };
    window.texts.insert(QStringLiteral("PR"), QStringLiteral("vorher"));
    const auto before = window.texts;

    Handlers(window, window, locale).berechnenClick();

    if (sets() == 0) {
        FUZZ_CHECK(window.messages.size() == 1);
        FUZZ_CHECK(window.texts == before);
        return 0;
    }
    FUZZ_CHECK(sets() == 1 && window.messages.isEmpty());
    const std::optional<double> result =
        textToNumber(window.texts.value(QStringLiteral("PR")), locale);
    FUZZ_CHECK(result && std::isfinite(*result));
    window.texts.insert(QStringLiteral("PR"), QStringLiteral("vorher"));
    FUZZ_CHECK(window.texts == before);
    return 0;
}
