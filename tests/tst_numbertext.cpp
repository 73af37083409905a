/*
 * Checks the conversion between doubles and localized text in both directions, and the ordering of
 * texts. Qt Test runs a slot once for each row that its _data partner adds, and QFETCH finds the
 * columns by name. Fixed tables pin exact texts and values. The round-trip slots join the two
 * directions: numberToText writes a value, textToNumber reads it back, and the result has to be
 * what roundedTo15Digits gives, as the text keeps no more than 15 significant digits.
 */
#include "numberreference.h"
#include "numbertext.h"
#include "textcompare.h"

#include <QRandomGenerator>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
QLocale locale(const QString &name)
{
    return name == u"C" ? QLocale::c() : QLocale(name);
}

const QStringList testLocales{QStringLiteral("de_DE"), QStringLiteral("en_US"),
                              QStringLiteral("C")};

// Takes 64 random bits as a double, so the binary exponents come out evenly spread, from
// subnormals up to the largest values, with both signs. Infinities and NaNs are the patterns whose
// exponent bits are all set, 1 in 2048, so a second draw is seldom needed.
double randomFiniteDouble(QRandomGenerator &random)
{
    for (;;) {
        const quint64 bits = random.generate64();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x))
            return x;
    }
}
} // namespace

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void textToNumber_data();
    void textToNumber();
    void numberToText_data();
    void numberToText();
    void roundTrip_data();
    void roundTrip();
    void roundTripRandom();
    void compareTexts_data();
    void compareTexts();
};

void TestNumberText::textToNumber_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    const QString de = QStringLiteral("de_DE");
    const QString en = QStringLiteral("en_US");
    const QString c = QStringLiteral("C");
    auto row = [](const char *tag, const QString &localeName, const char *text, bool accepted,
                  double value = 0) {
        QTest::newRow(tag) << localeName << QString::fromUtf8(text) << accepted << value;
    };
    row("de half", de, "0,5", true, 0.5);
    row("de twelve", de, "12", true, 12);
    row("de negative", de, "-0,25", true, -0.25);
    row("de plus sign", de, "+3", true, 3);
    row("de blanks around", de, "  7\t", true, 7);
    row("de exponent", de, "1E-05", true, 1e-5);
    row("de exponent with fraction", de, "1,5e+15", true, 1.5e15);
    row("de trailing separator", de, "5,", true, 5);
    row("de leading separator", de, ",5", true, 0.5);
    // DBL_MAX is about 1.7976931348623157E+308, which rounds up at 15 digits to
    // 1.79769313486232E+308, a number above DBL_MAX. This text still has to read as DBL_MAX, in
    // other spellings of the same number too, or the largest double could not be read back. The
    // allowance ends there: one more in the 15th digit, or a 16th digit, is refused further down.
    row("de largest written", de, "1,79769313486232E+308", true, DBL_MAX);
    row("de largest negative written", de, "-1,79769313486232E+308", true, -DBL_MAX);
    row("de largest written, other digits", de, "17976931348623,2000E+295", true, DBL_MAX);
    row("de largest written, leading zeros", de, "+0,0179769313486232E+310", true, DBL_MAX);
    row("de underflow reads as zero", de, "1E-400", true, 0);
    row("de negative underflow", de, "-0,0001E-330", true, -0.0);
    // The smallest subnormal is about 4.94E-324, and 2E-324 is less than half of it, so it rounds
    // to 0. Too small a number is accepted, whereas too large a one is refused.
    row("de below the smallest subnormal", de, "2E-324", true, 0);
    row("de empty", de, "", false);
    row("de only blanks", de, "   ", false);
    row("de lone minus", de, "-", false);
    row("de letters", de, "abc", false);
    // With the German group separator this could mean 1500, with an English decimal point 1.5; it
    // is refused instead of being read as either.
    row("de group separator", de, "1.500", false);
    row("de full stop as decimal point", de, "0.5", false);
    row("de two separators", de, "1,2,3", false);
    row("de blank inside", de, "1 000", false);
    row("de nan", de, "nan", false);
    row("de inf", de, "inf", false);
    row("de minus infinity", de, "-Infinity", false);
    row("de beyond range", de, "1E400", false);
    row("de just beyond largest written", de, "1,79769313486233E+308", false);
    row("de a digit beyond largest written", de, "1,797693134862321E+308", false);
    row("de huge exponent", de, "1E+99999999999999999999", false);
    row("de hexadecimal", de, "0x10", false);
    row("de exponent without digits", de, "1E", false);
    row("de separator only", de, ",", false);
    row("de unit behind", de, "80kg", false);
    row("de arabic-indic digits", de, "\u0661\u0662", false);
    row("de double sign", de, "--1", false);
    row("en half", en, "0.5", true, 0.5);
    row("en exponent", en, "1.5E3", true, 1500);
    row("en group separator", en, "1,500", false);
    row("en comma", en, "0,5", false);
    row("C half", c, "0.5", true, 0.5);
    row("C comma", c, "0,5", false);
}

void TestNumberText::textToNumber()
{
    QFETCH(QString, localeName);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);

    // The leading :: is needed: inside the class the bare name finds the slot, which takes no
    // arguments.
    const std::optional<double> result = ::textToNumber(text, locale(localeName));
    QCOMPARE(result.has_value(), accepted);
    if (accepted)
        QCOMPARE(*result, value);
}

void TestNumberText::numberToText_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    const QString de = QStringLiteral("de_DE");
    auto row = [](const char *tag, const QString &localeName, double value, const char *text) {
        QTest::newRow(tag) << localeName << value << QString::fromUtf8(text);
    };
    row("de half", de, 0.5, "0,5");
    row("de four", de, 4, "4");
    row("de minus a quarter", de, -0.25, "-0,25");
    row("de zero", de, 0.0, "0");
    row("de negative zero", de, -0.0, "0");
    row("de no group separator", de, 56000, "56000");
    row("de fifteen digits", de, 1.0 / 3, "0,333333333333333");
    row("de binary noise rounded away", de, 0.1 + 0.2, "0,3");
    row("de smallest fixed form", de, 0.0001, "0,0001");
    row("de exponent below 1E-04", de, 0.00001, "1E-05");
    row("de largest fixed form", de, 999999999999999.0, "999999999999999");
    row("de exponent from 1E+15", de, 1e15, "1E+15");
    // The form is chosen after rounding: 15 digits turn 999999999999999.9 into 1E+15, which
    // belongs to the exponent form although the value itself is still below that limit.
    row("de rounds up into exponent form", de, 999999999999999.9, "1E+15");
    row("de largest double", de, DBL_MAX, "1,79769313486232E+308");
    row("de smallest subnormal", de, 5e-324, "4,94065645841247E-324");
    row("de negative tiny", de, -1.5e-7, "-1,5E-07");
    row("en half", QStringLiteral("en_US"), 0.5, "0.5");
    row("en no group separator", QStringLiteral("en_US"), 1234567.5, "1234567.5");
    row("C half", QStringLiteral("C"), 0.5, "0.5");
}

void TestNumberText::numberToText()
{
    QFETCH(QString, localeName);
    QFETCH(double, value);
    QFETCH(QString, text);

    QCOMPARE(::numberToText(value, locale(localeName)), text);
}

void TestNumberText::roundTrip_data()
{
    QTest::addColumn<double>("value");
    // The tags use 17 significant digits, enough to tell any two doubles apart, so 0.1 + 0.2 shows
    // as 0.30000000000000004. The 18-digit value loses its tail and should come back as
    // 123456789012346000.
    for (double value :
         {0.5, -0.035, 0.105, 13.37, 1.0 / 3, 2.0 / 3, 1e-5, 1.23456789012345e-4,
          9.99999999999999e14, 123456789012345678.0, DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324, 0.1 + 0.2})
        QTest::addRow("%.17g", value) << value;
}

void TestNumberText::roundTrip()
{
    QFETCH(double, value);
    for (const QString &name : testLocales) {
        const QString text = ::numberToText(value, locale(name));
        const std::optional<double> back = ::textToNumber(text, locale(name));
        QVERIFY2(back.has_value(), qPrintable(name + u' ' + text));
        QCOMPARE(*back, roundedTo15Digits(value));
    }
}

void TestNumberText::roundTripRandom()
{
    // The seed differs from run to run and is printed on failure; set here by hand, it repeats the
    // run. One generator serves the three locales in turn, so a failure in a later one depends on
    // the earlier draws.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (const QString &name : testLocales) {
        const QLocale loc = locale(name);
        for (int i = 0; i < 20000; ++i) {
            // Odd turns take any finite bit pattern, of which some 3 % lie between 1E-04 and
            // 1E+15. Even turns draw from -500000 up to 500000, so that the fixed form is well
            // covered too.
            const double value =
                i % 2 ? randomFiniteDouble(random) : (random.generateDouble() - 0.5) * 1e6;
            const QString text = ::numberToText(value, loc);
            const std::optional<double> back = ::textToNumber(text, loc);
            // This comparison is exact, whereas QCOMPARE accepts doubles with a relative
            // difference of up to about 1E-12.
            if (!back || *back != roundedTo15Digits(value))
                QFAIL(qPrintable(
                    QStringLiteral("seed %1, %2: %3 read back as %4")
                        .arg(seed)
                        .arg(name, text)
                        .arg(back ? QString::number(*back, 'g', 17) : QStringLiteral("nothing"))));
        }
    }
}

void TestNumberText::compareTexts_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order"); // -1 before, 0 equal, 1 after

    auto row = [](const char *tag, const char *left, const char *right, int o) {
        QTest::newRow(tag) << QString::fromUtf8(left) << QString::fromUtf8(right) << o;
    };
    row("longer text after its prefix", "0,50", "0,5", 1);
    row("empty before everything", "", "0,5", -1);
    row("empty equals empty", "", "", 0);
    row("equal texts", "0,5", "0,5", 0);
    // The second character decides, a full stop (0x2E) against a comma (0x2C), so the digits 3 and
    // 5 are not reached.
    row("full stop after comma", "0.3", "0,5", 1);
    row("no case folding", "a", "B", 1);
    row("no collation", "\u00c4", "Z", 1);
    row("no trimming", " 0,9", "0,5", -1);
    row("no reading as numbers", "10", "9", -1);
    // 16-bit code units, not code points: a high surrogate sorts before U+FFFF.
    row("code units", "\U0001F600", "\uFFFF", -1);
}

void TestNumberText::compareTexts()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);

    const std::strong_ordering result = ::compareTexts(left, right);
    QCOMPARE(result < 0 ? -1 : result > 0 ? 1 : 0, order);
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
