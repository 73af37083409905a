/*
 * Checks the advice chosen for a result text, and the wording of the advice, with expected
 * outcomes that follow character order against "0,5", not numeric value.
 */
#include "advice.h"

#include <QTest>

Q_DECLARE_METATYPE(Advice)

class TestAdvice : public QObject
{
    Q_OBJECT

private slots:
    void adviceFor_data();
    void adviceFor();
    void texts();
};

void TestAdvice::adviceFor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Advice>("advice");

    const Advice below = Advice::BelowThreshold;
    const Advice above = Advice::AboveThreshold;
    auto row = [](const char *tag, const char *text, Advice advice) {
        QTest::newRow(tag) << QString::fromUtf8(text) << advice;
    };
    row("0,3", "0,3", below);
    row("0,49", "0,49", below);
    row("0,5", "0,5", Advice::NoAdvice);
    // Equal to the threshold up to its end but longer, so it sorts after "0,5", though the number
    // is the same.
    row("0,50", "0,50", above);
    row("0,6", "0,6", above);
    row("1,2", "1,2", above);
    row("10", "10", above);
    row("5", "5", above);
    row("empty", "", below);
    row("0", "0", below);
    row("-0,07", "-0,07", below);
    // The point has a higher character code than the comma, so 0.3 lands above.
    row("0.3", "0.3", above);
    row("1E-05", "1E-05", above);
    row("blank then 0,9", " 0,9", below);
    row("00,5", "00,5", above);
    row("abc", "abc", above);
}

void TestAdvice::adviceFor()
{
    QFETCH(QString, text);
    QFETCH(Advice, advice);
    // The :: is needed because the test slot of the same name hides the free function.
    QCOMPARE(::adviceFor(text), advice);
}

void TestAdvice::texts()
{
    QCOMPARE(adviceThreshold, u"0,5");
    QCOMPARE(belowThresholdAdvice, u"Noch darfst Du fahren...");
    QCOMPARE(aboveThresholdAdvice,
             u"Wenn du Spass dran hast, kannst du auch noch fahren. Aber lass "
             u"dich nicht von den grünen Männern anhalten!");
    QCOMPARE(aboveThresholdAdvice.size(), 106); // one line
}

QTEST_APPLESS_MAIN(TestAdvice)
#include "tst_advice.moc"
