/*
 * Runs the handlers against a fake window that keeps the field texts in a table and logs reads,
 * writes, focus moves and messages in order. A test fills the table, calls one handler or a few on
 * it, then compares the log, the messages or the texts, so the order of the steps is checked as
 * well as the result. Hooks on the fake let a test act in the middle of a handler, when a field
 * changes or a message is shown. Slots ending in _data supply the rows for the slot of the same
 * name.
 */
#include "fakewindow.h"
#include "handlers.h"

#include <QTest>

namespace {
// Fixed so that the decimal comma in inputs and expected results does not depend on the locale of
// the machine running the tests.
const QLocale german(QLocale::German, QLocale::Germany);

QStringList fromUtf8(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list.append(QString::fromUtf8(line));
    return list;
}
} // namespace

class TestHandlers : public QObject
{
    Q_OBJECT

private slots:
    void berechnenWritesEstimateLast();
    void berechnenChecksPrInsideTheSet();
    void berechnenOverwritesTypedResult();
    void berechnenFailure_data();
    void berechnenFailure();
    void changeWarnsForItsOwnFieldOnly();
    void ratClick_data();
    void ratClick();
    void ratClickReadsPrTwice();
    void picture1ClickWithEmptyFields();
};

void TestHandlers::berechnenWritesEstimateLast()
{
    FakeWindow window;
    window.texts = {{"L", "0,5"}, {"VOL", "5"}, {"KG", "80"}, {"time", "1"}, {"PR", ""}};
    // The window is passed twice because it fills both window roles the handlers ask for. With
    // these inputs the expected numbers fit (5.6 · L · VOL − 0.07 · KG · time) / KG: 14 − 5.6 =
    // 8.4, and 8.4 / 80 = 0.105.
    Handlers(window, window, german).berechnenClick();

    // KG is read twice, once for the subtracted term and once as the divisor, and PR is written
    // after the last read. A handler that fetched KG once and kept it would fail here.
    QCOMPARE(window.log, fromUtf8({"read L", "read VOL", "read KG", "read time", "read KG",
                                   "set PR = 0,105", "set returns"}));
    QVERIFY(window.messages.isEmpty());
}

void TestHandlers::berechnenChecksPrInsideTheSet()
{
    FakeWindow window;
    window.texts = {{"L", "3"}, {"VOL", "40"}, {"KG", "50"}, {"time", "1"}, {"PR", ""}};
    // Looks into the table directly, so the hook adds no "read" entry, and the text it logs shows
    // that PR already holds the new value when the change is reported.
    window.onChange = [&window](QStringView field) {
        window.log.append(QStringLiteral("change ") + field.toString() + u' ' +
                          window.texts[field.toString()]);
    };
    Handlers(window, window, german).berechnenClick();

    // Skips the five reads. The change entry must fall between "set PR" and "set returns": the
    // notification runs nested inside the write, not after it.
    QCOMPARE(window.log.mid(5), fromUtf8({"set PR = 13,37", "change PR 13,37", "set returns"}));
}

void TestHandlers::berechnenOverwritesTypedResult()
{
    FakeWindow window;
    window.texts = {{"L", "2"}, {"VOL", "5"}, {"KG", "80"}, {"time", "0"}, {"PR", "99"}};
    Handlers(window, window, german).berechnenClick();
    QCOMPARE(window.texts["PR"], QStringLiteral("0,7"));
}

void TestHandlers::berechnenFailure_data()
{
    QTest::addColumn<QStringList>("inputs"); // L, VOL, KG, time
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    auto row = [](const char *tag, QStringList inputs, const char *message, const char *focus) {
        QTest::newRow(tag) << inputs << QString::fromUtf8(message) << QString::fromUtf8(focus);
    };
    row("empty L", {"", "5", "80", "1"}, "Bitte eine Zahl eingeben: Menge des Getränkes in Liter",
        "L");
    row("letters in VOL", {"0,5", "abc", "80", "1"},
        "Bitte eine Zahl eingeben: Volumen % Alkohol des Getränkes", "VOL");
    // In the German locale the dot groups digits, and the handler must refuse it rather than take
    // the text as 1500 or 1.5.
    row("group separator in KG", {"0,5", "5", "1.500", "1"},
        "Bitte eine Zahl eingeben: Körpergewicht in Kg", "KG");
    row("lone minus in time", {"0,5", "5", "80", "-"},
        "Bitte eine Zahl eingeben: Stunden seit Beginn des Trinkens", "time");
    row("first field at fault is named", {"0,5", "5", "x", "y"},
        "Bitte eine Zahl eingeben: Körpergewicht in Kg", "KG");
    row("all empty", {"", "", "", ""}, "Bitte eine Zahl eingeben: Menge des Getränkes in Liter",
        "L");
    row("body weight 0", {"0,5", "5", "0", "1"}, "Das Körpergewicht darf nicht 0 sein.", "KG");
    // Without a check before the division, 0 / 0 would give no number at all; the message about
    // body weight has to win over the one about range.
    row("zero by zero", {"0", "0", "0", "1"}, "Das Körpergewicht darf nicht 0 sein.", "KG");
    // 1E307 · 1000 is 1E310, above the largest double of about 1.8E308. No single field is to
    // blame, so the empty focus column means that no focus move is expected.
    row("beyond range", {"1E307", "1000", "80", "1"},
        "Das Ergebnis liegt außerhalb des darstellbaren Bereichs.", "");

    // Two faults at once: the one met first in the steps of the estimate is named. Each text is
    // converted where its value enters, body weight first in the subtracted term and then again
    // as the divisor.
    const char *outOfRange = "Das Ergebnis liegt außerhalb des darstellbaren Bereichs.";
    // 1E308 still fits a double, so the overflow has to come from scaling L before VOL is
    // converted; otherwise the row would report VOL.
    row("L overflows at once, VOL not a number", {"1E308", "abc", "80", "1"}, outOfRange, "");
    row("L overflows at once, body weight 0", {"1E308", "5", "0", "1"}, outOfRange, "");
    row("drink overflows with VOL, time not a number", {"1E307", "1000", "80", "x"}, outOfRange,
        "");
    row("VOL not a number, body weight 0", {"0,5", "abc", "0", "1"},
        "Bitte eine Zahl eingeben: Volumen % Alkohol des Getränkes", "VOL");
    // Both inputs are valid alone, but their product is about 1E600.
    row("subtracted term overflows, body weight fine", {"0,5", "5", "1E300", "1E300"}, outOfRange,
        "");
    row("time not a number, body weight 0", {"0,5", "5", "0", "x"},
        "Bitte eine Zahl eingeben: Stunden seit Beginn des Trinkens", "time");
    row("body weight not a number is met before time", {"0,5", "5", "x", "1E400"},
        "Bitte eine Zahl eingeben: Körpergewicht in Kg", "KG");
}

void TestHandlers::berechnenFailure()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    FakeWindow window;
    window.texts = {{"L", inputs[0]},
                    {"VOL", inputs[1]},
                    {"KG", inputs[2]},
                    {"time", inputs[3]},
                    {"PR", "vorher"}};
    // Taken before the call, with "vorher" in PR, so the comparison afterwards shows that a failed
    // calculation leaves the old result standing.
    const auto before = window.texts;
    Handlers(window, window, german).berechnenClick();

    QCOMPARE(window.texts, before);
    QCOMPARE(window.messages, QStringList{message});
    QVERIFY(window.log.filter(QStringLiteral("set ")).isEmpty());
    QCOMPARE(window.log.filter(QStringLiteral("focus ")),
             focus.isEmpty() ? QStringList() : QStringList{QStringLiteral("focus ") + focus});
}

void TestHandlers::changeWarnsForItsOwnFieldOnly()
{
    FakeWindow window;
    window.texts = {{"L", "1"}, {"VOL", "99"}, {"KG", "100"}, {"time", "99"}, {"PR", "99"}};
    const Handlers handlers(window, window, german);
    handlers.change(u"L");
    // A single read entry shows that the rule for L looks at no other field, whatever the others
    // hold.
    QCOMPARE(window.log, QStringList{QStringLiteral("read L")});
    QVERIFY(window.messages.isEmpty());

    handlers.change(u"KG");
    QCOMPARE(window.messages, QStringList{QStringLiteral("Versuchs mal mit abnehmen!")});
    handlers.change(u"KG"); // no memory of the last warning: the same text warns again
    QCOMPARE(window.messages.size(), 2);
}

void TestHandlers::ratClick_data()
{
    QTest::addColumn<QString>("pr");
    QTest::addColumn<QStringList>("messages");

    const QString below = QStringLiteral("Noch darfst Du fahren...");
    const QString above =
        QString::fromUtf8("Wenn du Spass dran hast, kannst du auch noch fahren. "
                          "Aber lass dich nicht von den grünen Männern anhalten!");
    QTest::newRow("below") << QStringLiteral("0,3") << QStringList{below};
    QTest::newRow("negative") << QStringLiteral("-0,035") << QStringList{below};
    QTest::newRow("empty") << QString() << QStringList{below};
    QTest::newRow("equal") << QStringLiteral("0,5") << QStringList();
    QTest::newRow("above") << QStringLiteral("13,37") << QStringList{above};
    // As numbers 0,50 and 0,5 are equal, yet a message is expected: PR is compared as text, where
    // the longer string sorts after its own prefix. For the same reason "-0,035" and the empty
    // text count as below.
    QTest::newRow("longer than the threshold") << QStringLiteral("0,50") << QStringList{above};
}

void TestHandlers::ratClick()
{
    QFETCH(QString, pr);
    QFETCH(QStringList, messages);

    FakeWindow window;
    window.texts[QStringLiteral("PR")] = pr;
    Handlers(window, window, german).ratClick();
    QCOMPARE(window.messages, messages);
    // Both comparisons read PR afresh, even when the first has already matched or neither does.
    QCOMPARE(window.log.filter(QStringLiteral("read ")).size(), 2);
    QVERIFY(window.log.filter(QStringLiteral("set ")).isEmpty());
}

void TestHandlers::ratClickReadsPrTwice()
{
    // The window takes no input while a box is open, so PR cannot change between the reads in
    // the running program; a fixture that changes it shows that the second read is a fresh one.
    FakeWindow window;
    window.texts[QStringLiteral("PR")] = QStringLiteral("0,3");
    // The first read sees 0,3 and shows the "below" message, which raises PR to 0,6; the second
    // read then finds it above the threshold, hence two messages from one click.
    window.onMessage = [&window] { window.texts[QStringLiteral("PR")] = QStringLiteral("0,6"); };
    Handlers(window, window, german).ratClick();
    QCOMPARE(window.messages.size(), 2);
}

void TestHandlers::picture1ClickWithEmptyFields()
{
    FakeWindow window;
    Handlers(window, window, german).picture1Click();
    // The whole log is compared, so this also shows that the click reads no field and works on an
    // empty table.
    QCOMPARE(window.log, QStringList{QStringLiteral("message S A U F E N ! ! !")});
}

QTEST_APPLESS_MAIN(TestHandlers)
#include "tst_handlers.moc"
