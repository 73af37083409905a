// The estimate over four arbitrary texts, through the click handler: it fails and leaves every
// field as it was, or it writes a finite number into PR, never anything else.
#include "fieldaccess.h"
#include "fuzzinput.h"
#include "handlers.h"
#include "messageservice.h"
#include "numbertext.h"

#include <QHash>

#include <cmath>

namespace {
class Fields : public FieldAccess, public MessageService
{
public:
    QString text(QStringView field) const override { return texts.value(field.toString()); }
    void setText(QStringView field, const QString &text) override
    {
        texts.insert(field.toString(), text);
        ++sets;
    }
    void showMessage(const QString &) override { ++messages; }
    void showCorrection(const QString &, QStringView) override { ++messages; }

    QHash<QString, QString> texts;
    int sets = 0;
    int messages = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QLocale locale = input.locale();
    Fields window;
    for (const char16_t *name : {u"L", u"VOL", u"KG", u"time"})
        window.texts.insert(QString::fromUtf16(name), input.text());
    window.texts.insert(QStringLiteral("PR"), QStringLiteral("vorher"));
    const auto before = window.texts;

    Handlers(window, window, locale).berechnenClick();

    if (window.sets == 0) {
        FUZZ_CHECK(window.messages == 1);
        FUZZ_CHECK(window.texts == before);
        return 0;
    }
    FUZZ_CHECK(window.sets == 1 && window.messages == 0);
    const std::optional<double> result =
        textToNumber(window.texts.value(QStringLiteral("PR")), locale);
    FUZZ_CHECK(result && std::isfinite(*result));
    window.texts.insert(QStringLiteral("PR"), QStringLiteral("vorher"));
    FUZZ_CHECK(window.texts == before);
    return 0;
}
