// Thousands of seeded random events against the window: typing (non-ASCII and control
// characters included), pastes up to 1 MB, deleting, moving the focus and clicking. After every
// event the window must hold what the handlers, run on a table of the same five texts, say it
// should, and must have shown exactly their messages.
//
// Replay a run with TRESOMAT_MONKEY_SEED=<seed>; TRESOMAT_MONKEY_STEPS sets its length.

#include "fakewindow.h"
#include "fieldedit.h"
#include "form1.h"
#include "form1wiring.h"
#include "handlers.h"
#include "messageboxcloser.h"
#include "picturebox.h"

#include <QClipboard>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QLocale german(QLocale::German, QLocale::Germany);
using Texts = QHash<QString, QString>;

const QStringList fieldNames{QStringLiteral("KG"), QStringLiteral("L"), QStringLiteral("VOL"),
                             QStringLiteral("time"), QStringLiteral("PR")};

// The offscreen platform warns each time a message box sets its size; thousands of boxes would
// bury the run's own output.
QtMessageHandler testLibHandler = nullptr;
void dropSizeHintWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(u"propagateSizeHints"))
        testLibHandler(type, context, text);
}

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}
} // namespace

class TestMonkey : public QObject
{
    Q_OBJECT

private slots:
    void randomEvents();

private:
    enum class Target { Field, Berechnen, Rat, Picture, Nothing };

    Texts snapshot() const;
    QString randomText(int length);
    // Performs one random event and says what it reached.
    Target act(QString &description);
    // What the handlers do to a table of five texts: its texts afterwards and the messages.
    std::pair<Texts, QStringList> model(const Texts &texts,
                                        const std::function<void(const Handlers &)> &event) const;

    Form1 *form = nullptr;
    QRandomGenerator random;
};

Texts TestMonkey::snapshot() const
{
    Texts texts;
    for (const QString &name : fieldNames)
        texts.insert(name, form->field(name)->text());
    return texts;
}

QString TestMonkey::randomText(int length)
{
    static const QString pool = QString::fromUtf8("0123456789012345678901234567890123456789,,,..--+"
                                                  "eE  aZäöüßÄ€µ\u00a0\u2212\u066b\t\n\r\x01\x7f");
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        const quint32 kind = random.bounded(100);
        if (kind == 0)
            text += QString::fromUtf16(u"\U0001F37A"); // a surrogate pair
        else if (kind == 1)
            text += QChar(char16_t(0xD800 + random.bounded(0x800))); // a lone surrogate
        else
            text += pool.at(random.bounded(int(pool.size())));
    }
    text.truncate(length);
    return text;
}

TestMonkey::Target TestMonkey::act(QString &description)
{
    QWidget *focus = QApplication::focusWidget();
    const bool inField = qobject_cast<FieldEdit *>(focus) != nullptr;
    const quint32 roll = random.bounded(1000);

    if (roll < 550) { // typing one character
        const QString text = randomText(1);
        description =
            QStringLiteral("type U+%1").arg(text.at(0).unicode(), 4, 16, QLatin1Char('0'));
        QTest::sendKeyEvent(QTest::Press, focus, Qt::Key_unknown, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, focus, Qt::Key_unknown, text, Qt::NoModifier);
        return inField ? Target::Field : Target::Nothing;
    }
    if (roll < 560) { // a paste of up to 1 MB
        const int length = int(random.bounded(1u << random.bounded(21u))) + 1;
        QGuiApplication::clipboard()->setText(randomText(length));
        description = QStringLiteral("paste %1 characters").arg(length);
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        return inField ? Target::Field : Target::Nothing;
    }
    if (roll < 700) {
        const Qt::Key key = std::array{Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home, Qt::Key_End,
                                       Qt::Key_Left}[random.bounded(5)];
        description = QStringLiteral("key %1").arg(int(key), 0, 16);
        QTest::keyClick(focus, key);
        return inField ? Target::Field : Target::Nothing;
    }
    if (roll < 760) { // select all and delete: a user clearing a field
        description = QStringLiteral("clear");
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(focus, Qt::Key_Backspace);
        return inField ? Target::Field : Target::Nothing;
    }
    if (roll < 850) {
        const bool back = random.bounded(2);
        description = back ? QStringLiteral("shift+tab") : QStringLiteral("tab");
        QTest::keyClick(focus, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        return Target::Nothing;
    }
    if (roll < 880) { // Space, Return or Escape: presses a focused button or the focused
                      // picture, does nothing elsewhere
        const Qt::Key key =
            std::array{Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}[random.bounded(3)];
        description = QStringLiteral("key %1").arg(int(key), 0, 16);
        QTest::keyClick(focus, key);
        if (key == Qt::Key_Escape)
            return Target::Nothing;
        if (focus == form->Berechnen)
            return Target::Berechnen;
        if (focus == form->Rat)
            return Target::Rat;
        if (focus == form->Picture1)
            return Target::Picture;
        return (inField && key == Qt::Key_Space) ? Target::Field : Target::Nothing;
    }
    if (roll < 930) {
        description = QStringLiteral("click into a field");
        QTest::mouseClick(form->field(fieldNames.at(random.bounded(5))), Qt::LeftButton);
        return Target::Nothing;
    }
    const quint32 which = random.bounded(3);
    QWidget *target = std::array<QWidget *, 3>{form->Berechnen, form->Rat, form->Picture1}[which];
    description = QStringLiteral("click ") + target->objectName();
    QTest::mouseClick(target, Qt::LeftButton);
    return std::array{Target::Berechnen, Target::Rat, Target::Picture}[which];
}

std::pair<Texts, QStringList>
TestMonkey::model(const Texts &texts, const std::function<void(const Handlers &)> &event) const
{
    FakeWindow window;
    window.texts = texts;
    const Handlers handlers(window, window, german);
    window.onChange = [&handlers](QStringView field) { handlers.change(field); };
    event(handlers);
    return {window.texts, window.messages};
}

void TestMonkey::randomEvents()
{
    const quint32 seed = quint32(environmentNumber(
        "TRESOMAT_MONKEY_SEED", int(QRandomGenerator::global()->bounded(1u << 30))));
    const int steps = environmentNumber("TRESOMAT_MONKEY_STEPS", 5000);
    testLibHandler = qInstallMessageHandler(dropSizeHintWarnings);
    qInfo("monkey seed %u, %d steps (replay with TRESOMAT_MONKEY_SEED=%u)", seed, steps, seed);
    random.seed(seed);

    Form1 window;
    form = &window;
    new Form1Wiring(window, german);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    MessageBoxCloser closer;

    const QStringList ownTexts = [] {
        QStringList texts{
            QStringLiteral("S A U F E N ! ! !"), QStringLiteral("Noch darfst Du fahren..."),
            QString::fromUtf8("Wenn du Spass dran hast, kannst du auch noch fahren. "
                              "Aber lass dich nicht von den grünen Männern anhalten!"),
            QString::fromUtf8("Das Körpergewicht darf nicht 0 sein."),
            QString::fromUtf8("Das Ergebnis liegt außerhalb des darstellbaren "
                              "Bereichs.")};
        for (const char *warning :
             {"Versuchs mal mit abnehmen!", "Das glaubst du doch wohl selber nicht!",
              "Trink das besser nicht!", "Du Dauersäufer", "Call 112 for closer information"})
            texts.append(QString::fromUtf8(warning));
        for (const char *caption :
             {"Menge des Getränkes in Liter", "Volumen % Alkohol des Getränkes",
              "Körpergewicht in Kg", "Stunden seit Beginn des Trinkens"})
            texts.append(QStringLiteral("Bitte eine Zahl eingeben: ") + QString::fromUtf8(caption));
        return texts;
    }();

    for (int step = 0; step < steps; ++step) {
        // A person's next key comes after the window has handled the last one's aftermath
        // (a closed box hands the activation and the focus back through queued events).
        QCoreApplication::processEvents();
        // The window is active again once its box has closed, with no window manager to see
        // to it, so the next key reaches it.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        const Texts before = snapshot();
        auto *focusedField = qobject_cast<FieldEdit *>(QApplication::focusWidget());
        closer.boxes.clear();
        std::unique_ptr<QSignalSpy> changes;
        if (focusedField)
            changes = std::make_unique<QSignalSpy>(focusedField, &QLineEdit::textChanged);
        QString description;
        const Target target = act(description);
        const Texts after = snapshot();
        const QStringList shown = closer.texts();

        const QString where =
            QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(step).arg(description);
        for (const MessageBoxCloser::Box &box : closer.boxes) {
            QVERIFY2(ownTexts.contains(box.text), qPrintable(where + u' ' + box.text));
            QVERIFY2(box.title == u"Tresomat", qPrintable(where));
        }

        std::pair<Texts, QStringList> expected{before, {}};
        switch (target) {
        case Target::Field: {
            // Only the focused field may change, and a change is judged by its rule once.
            Texts others = after;
            others.insert(focusedField->objectName(), before.value(focusedField->objectName()));
            QVERIFY2(others == before,
                     qPrintable(where + QStringLiteral(": another field changed")));
            // Every edit notifies once, also one that leaves the text as it was (a selected
            // "7" typed over with "7"); an edit that changes the text must notify.
            QVERIFY2(changes->size() <= 1, qPrintable(where));
            QVERIFY2(after == before || changes->size() == 1, qPrintable(where));
            if (changes->size() == 1) {
                const QString name = focusedField->objectName();
                expected = model(after, [&name](const Handlers &h) { h.change(name); });
            }
            break;
        }
        case Target::Berechnen:
            expected = model(before, [](const Handlers &h) { h.berechnenClick(); });
            break;
        case Target::Rat:
            expected = model(before, [](const Handlers &h) { h.ratClick(); });
            break;
        case Target::Picture:
            expected = model(before, [](const Handlers &h) { h.picture1Click(); });
            break;
        case Target::Nothing:
            break;
        }
        QVERIFY2(after == expected.first, qPrintable(where + QStringLiteral(": fields differ")));
        QVERIFY2(shown == expected.second,
                 qPrintable(where + QStringLiteral(": shown [") + shown.join(u'|') +
                            QStringLiteral("], expected [") + expected.second.join(u'|') + u']'));
    }
    form = nullptr;
    qInstallMessageHandler(testLibHandler);
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
