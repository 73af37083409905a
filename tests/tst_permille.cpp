/*
 * Checks computePerMille in two forms: one takes four doubles, the other asks a callback for its
 * operands one at a time. The result is a variant that holds either a number or a reason why there
 * is none. The first two pairs of slots pin the figures with their German text, and the failures.
 * The last pair records which operands the callback was asked for, and so pins the order of the
 * steps and the point where the calculation stops.
 */
#include "numbertext.h"
#include "permille.h"

#include <QTest>

#include <cfloat>

// A test table stores its columns by metatype, and the result column of
// operandsAreTakenInStepOrder_data() holds this type.
Q_DECLARE_METATYPE(PerMilleResult)

class TestPerMille : public QObject
{
    Q_OBJECT

private slots:
    void estimate_data();
    void estimate();
    void failure_data();
    void failure();
    void operandsAreTakenInStepOrder_data();
    void operandsAreTakenInStepOrder();
};

void TestPerMille::estimate_data()
{
    QTest::addColumn<double>("l");
    QTest::addColumn<double>("vol");
    QTest::addColumn<double>("kg");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("perMille");
    QTest::addColumn<QString>("germanText");

    auto row = [](const char *tag, double l, double vol, double kg, double time, double perMille,
                  const char *text) {
        QTest::newRow(tag) << l << vol << kg << time << perMille << QString::fromUtf8(text);
    };
    // The expected figures follow (5.6 * l * vol - 0.07 * kg * time) / kg. Here that is 14 - 5.6 =
    // 8.4, and 8.4 / 80 = 0.105. In the next row the subtracted term doubles along with the
    // divisor: 14 - 11.2 = 2.8, and 2.8 / 160 = 0.0175.
    row("half litre of beer", 0.5, 5, 80, 1, 0.105, "0,105");
    row("double weight gives a sixth", 0.5, 5, 160, 1, 0.0175, "0,0175");
    row("wine", 1, 12, 70, 2, 0.82, "0,82");
    row("no time drops the subtracted term", 2, 5, 80, 0, 0.7, "0,7");
    row("small bottle", 0.33, 5, 75, 0, 0.1232, "0,1232");
    row("spirits", 1, 40, 60, 0.5, 3.698333, "3,69833333333333");
    row("odd figures", 0.7, 4.9, 85, 1.5, 0.120976, "0,120976470588235");
    // Both terms are 14. The tolerance in estimate() would let a tiny rounding remainder pass, but
    // the text has to be "0", and a remainder would be written in exponent form.
    row("equal terms give zero", 0.5, 5, 80, 2.5, 0, "0");
    row("negative result", 0.5, 5, 80, 3, -0.035, "-0,035");
    row("above four", 3, 40, 50, 1, 13.37, "13,37");
    row("exactly one half", 1, 5, 56, 0, 0.5, "0,5");
    row("negative weight is used as it is", 0.5, 5, -80, 1, -0.245, "-0,245");
}

void TestPerMille::estimate()
{
    QFETCH(double, l);
    QFETCH(double, vol);
    QFETCH(double, kg);
    QFETCH(double, time);
    QFETCH(double, perMille);
    QFETCH(QString, germanText);

    const auto result = computePerMille(l, vol, kg, time);
    QVERIFY(std::holds_alternative<double>(result));
    const double value = std::get<double>(result);
    QVERIFY2(qAbs(value - perMille) < 5e-7, qPrintable(QString::number(value, 'g', 17)));
    QCOMPARE(numberToText(value, QLocale(QLocale::German, QLocale::Germany)), germanText);
}

void TestPerMille::failure_data()
{
    QTest::addColumn<double>("l");
    QTest::addColumn<double>("vol");
    QTest::addColumn<double>("kg");
    QTest::addColumn<double>("time");
    QTest::addColumn<PerMilleFailure>("failure");

    QTest::newRow("body weight 0") << 0.5 << 5.0 << 0.0 << 1.0 << PerMilleFailure::ZeroBodyWeight;
    // Zero divided by zero is NaN, not infinity, yet it has to be reported as a zero weight like
    // the rows around it.
    QTest::newRow("zero by zero") << 0.0 << 0.0 << 0.0 << 1.0 << PerMilleFailure::ZeroBodyWeight;
    QTest::newRow("negative zero") << 0.5 << 5.0 << -0.0 << 1.0 << PerMilleFailure::ZeroBodyWeight;
    QTest::newRow("drink beyond range")
        << 1e307 << 1e3 << 80.0 << 1.0 << PerMilleFailure::OutOfRange;
    QTest::newRow("burnt beyond range")
        << 1.0 << 5.0 << 1e300 << 1e300 << PerMilleFailure::OutOfRange;
    // Both terms overflow here, and infinity minus infinity is NaN, so looking for an infinite
    // result at the end would not be enough.
    QTest::newRow("both beyond range")
        << 1e307 << 1e3 << 1e300 << 1e300 << PerMilleFailure::OutOfRange;
    // 1e-320 is subnormal but not zero, so the weight counts as given, and it is the quotient 560
    // / 1e-320 that overflows.
    QTest::newRow("division beyond range")
        << 1.0 << 100.0 << 1e-320 << 0.0 << PerMilleFailure::OutOfRange;
    QTest::newRow("largest operands")
        << DBL_MAX << DBL_MAX << DBL_MAX << DBL_MAX << PerMilleFailure::OutOfRange;
}

void TestPerMille::failure()
{
    QFETCH(double, l);
    QFETCH(double, vol);
    QFETCH(double, kg);
    QFETCH(double, time);
    QFETCH(PerMilleFailure, failure);

    const auto result = computePerMille(l, vol, kg, time);
    QVERIFY(std::holds_alternative<PerMilleFailure>(result));
    QCOMPARE(std::get<PerMilleFailure>(result), failure);
}

using Operands = QList<std::optional<double>>; // L, VOL, KG, time, KG again; nothing: no number

void TestPerMille::operandsAreTakenInStepOrder_data()
{
    QTest::addColumn<Operands>("operands");
    QTest::addColumn<int>("taken"); // how many operands the estimate took, in their order
    QTest::addColumn<PerMilleResult>("result");

    const std::nullopt_t no = std::nullopt;
    QTest::newRow("all five") << Operands{0.5, 5.0, 80.0, 1.0, 80.0} << 5 << PerMilleResult(0.105);
    QTest::newRow("L not a number")
        << Operands{no, 5.0, 80.0, 1.0, 80.0} << 1 << PerMilleResult(NotANumber{Operand::L});
    // The entries after the stopping point are bad as well, here a missing VOL and a zero divisor,
    // so a calculation that went on would end with a different result or a longer list of
    // operands.
    QTest::newRow("L overflows in the first step")
        << Operands{1e308, no, 0.0, 1.0, 0.0} << 1 << PerMilleResult(PerMilleFailure::OutOfRange);
    QTest::newRow("VOL overflows the drink")
        << Operands{1e307, 1e3, no, no, no} << 2 << PerMilleResult(PerMilleFailure::OutOfRange);
    QTest::newRow("body weight not a number in the subtracted term")
        << Operands{0.5, 5.0, no, no, 80.0} << 3 << PerMilleResult(NotANumber{Operand::KG});
    QTest::newRow("time overflows the subtracted term")
        << Operands{0.5, 5.0, 1e300, 1e300, no} << 4 << PerMilleResult(PerMilleFailure::OutOfRange);
    QTest::newRow("the divisor not a number")
        << Operands{0.5, 5.0, 80.0, 1.0, no} << 5 << PerMilleResult(NotANumber{Operand::KGDivisor});
    // A weight of 0 does no harm as a factor in the subtracted term; it fails as the divisor,
    // after five operands have been taken.
    QTest::newRow("division by 0 comes last") << Operands{0.5, 5.0, 0.0, 1.0, 0.0} << 5
                                              << PerMilleResult(PerMilleFailure::ZeroBodyWeight);
}

void TestPerMille::operandsAreTakenInStepOrder()
{
    QFETCH(Operands, operands);
    QFETCH(int, taken);
    QFETCH(PerMilleResult, result);

    QList<Operand> asked;
    const PerMilleResult actual = computePerMille([&](Operand operand) {
        asked.append(operand);
        // The enumerator is the index into the row, so Operand has to keep its values 0 to 4 in
        // the order L, VOL, KG, time, KGDivisor. The weight is asked for twice and has an entry
        // for each time.
        return operands.at(int(operand));
    });
    const QList<Operand> stepOrder{Operand::L, Operand::VOL, Operand::KG, Operand::time,
                                   Operand::KGDivisor};
    QCOMPARE(asked, stepOrder.first(taken));
    // A computed number may differ from the literal in its last bits and gets a tolerance; the
    // other alternatives have to match exactly.
    if (const double *value = std::get_if<double>(&result)) {
        QVERIFY(std::holds_alternative<double>(actual));
        QVERIFY(qAbs(std::get<double>(actual) - *value) < 1e-12);
    } else {
        QVERIFY(actual == result);
    }
}

QTEST_APPLESS_MAIN(TestPerMille)
#include "tst_permille.moc"
