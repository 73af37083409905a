/*
 * Checks which warning, if any, warningFor gives for a field's name and its text. One table of
 * thresholds is expanded into the same ten cases for each of five fields, read with the German
 * locale. A separate slot repeats one case in English, to show that the locale passed in decides
 * what counts as a number.
 */
#include "warnings.h"

#include <QTest>

class TestWarnings : public QObject
{
    Q_OBJECT

private slots:
    void warningFor_data();
    void warningFor();
    void decimalSeparatorFollowsLocale();
};

void TestWarnings::warningFor_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: no warning

    struct Rule
    {
        const char *field;
        const char *threshold;
        const char *justAbove;
        const char *message;
    };
    const Rule rules[] = {
        {"KG", "80", "80,5", "Versuchs mal mit abnehmen!"},
        {"L", "6", "6,01", "Das glaubst du doch wohl selber nicht!"},
        {"VOL", "60", "61", "Trink das besser nicht!"},
        {"time", "8", "8,000001", "Du Dauersäufer"},
        {"PR", "4", "4,1", "Call 112 for closer information"},
    };
    for (const Rule &rule : rules) {
        const QString field = QString::fromUtf8(rule.field);
        const QString message = QString::fromUtf8(rule.message);
        auto row = [&](const char *what, const char *text, const QString &expected) {
            QTest::addRow("%s %s", rule.field, what)
                << field << QString::fromUtf8(text) << expected;
        };
        // A warning needs a value above the threshold; the threshold itself gives none.
        row("threshold", rule.threshold, {});
        row("just above", rule.justAbove, message);
        row("far above", "1E+300", message);
        row("zero", "0", {});
        row("negative", "-1000", {});
        row("empty", "", {});
        row("lone minus", "-", {});
        row("letters", "viel", {});
        // Read as 1500 this would be above all five thresholds, so the missing warning shows that
        // grouped digits do not count as a number.
        row("group separator", "1.500", {});
        row("infinity", "inf", {});
    }
    QTest::newRow("field without a rule")
        << QStringLiteral("Label1") << QStringLiteral("1000") << QString();
    QTest::newRow("field names are exact")
        << QStringLiteral("kg") << QStringLiteral("1000") << QString();
}

void TestWarnings::warningFor()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);

    const auto warning = ::warningFor(field, text, QLocale(QLocale::German, QLocale::Germany));
    // No warning becomes an empty string, which is how the rows express it.
    QCOMPARE(warning ? warning->toString() : QString(), message);
}

void TestWarnings::decimalSeparatorFollowsLocale()
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QVERIFY(::warningFor(u"KG", u"80.5", english));
    // The comma makes this no number in English, so there is no warning, although the same text
    // gives one in the German rows.
    QVERIFY(!::warningFor(u"KG", u"80,5", english));
}

QTEST_APPLESS_MAIN(TestWarnings)
#include "tst_warnings.moc"
