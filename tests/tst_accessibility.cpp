// The window as a screen reader and a keyboard-only user meet it: the fields' text as a screen
// reader reads and edits it, the result announced the moment it is written, and the picture
// pressed with the keyboard.

#include "fieldedit.h"
#include "form1.h"
#include "formfixture.h"
#include "messageboxcloser.h"
#include "picturebox.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// What a screen reader is told, in order: "said: <text>" for an announcement, "box: <text>" for
// a message box that opens.
QStringList told;

// The focus and selection events that reach a screen reader, in order.
QList<std::pair<QAccessible::Event, QObject *>> reported;

void recordEvent(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus || event->type() == QAccessible::TextSelectionChanged)
        reported.append({event->type(), event->object()});
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement)
        told.append(QStringLiteral("said: ") +
                    static_cast<QAccessibleAnnouncementEvent *>(event)->message());
#endif
}

// A notification that appears is spoken at once by a screen reader, and so is a box.
class ShowListener : public QObject
{
public:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !object->isWidgetType())
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(object)) {
            told.append(QStringLiteral("box: ") + box->text());
        } else if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
                   accessible && accessible->role() == QAccessible::Notification) {
            told.append(QStringLiteral("said: ") + accessible->text(QAccessible::Name));
        }
        return false;
    }
};
} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fieldTextIsReadWhole_data();
    void fieldTextIsReadWhole();
    void fieldIsEditedAsTypingWould();
    void fieldSelectionAndCursor();
    void focusIsReportedBeforeTheSelection();
    void resultIsAnnouncedWhenWritten();
    void resultIsAnnouncedBeforeItsWarning();
    void typedResultIsNotAnnounced();
    void announcementIsNeverSeen();
    void pictureIgnoresRepeatsAndSpaceFromElsewhere();

private:
    QAccessibleInterface *accessibleField(FieldEdit *field) const;

    ShowListener showListener;
    Form1 *form = nullptr;
    std::unique_ptr<MessageBoxCloser> closer; // every box a test opens is recorded and closed
};

void TestAccessibility::initTestCase()
{
    QAccessible::installUpdateHandler(recordEvent);
    QAccessible::setActive(true);
    qApp->installEventFilter(&showListener);
}

void TestAccessibility::init()
{
    form = new Form1;
    QVERIFY(showWired(*form));
    closer = std::make_unique<MessageBoxCloser>();
    told.clear();
}

void TestAccessibility::cleanup()
{
    closer.reset();
    delete form;
    form = nullptr;
}

QAccessibleInterface *TestAccessibility::accessibleField(FieldEdit *field) const
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
    return accessible && accessible->textInterface() && accessible->editableTextInterface()
               ? accessible
               : nullptr;
}

void TestAccessibility::fieldTextIsReadWhole_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("two digits") << "75";
    QTest::newRow("decimal comma") << "1,5";
    QTest::newRow("one character") << "5";
    QTest::newRow("a word") << "zwei";
    QTest::newRow("empty") << "";
}

// A screen reader speaks the run of text around the caret that shares its attributes: the run
// must reach the last character, at every offset.
void TestAccessibility::fieldTextIsReadWhole()
{
    QFETCH(QString, typed);
    typeInto(form->L, typed);
    QAccessibleInterface *accessible = accessibleField(form->L);
    QVERIFY(accessible);
    QAccessibleTextInterface *text = accessible->textInterface();
    QCOMPARE(accessible->text(QAccessible::Value), typed);
    QCOMPARE(text->characterCount(), typed.size());
    QCOMPARE(text->text(0, text->characterCount()), typed);
    for (int offset = 0; offset <= typed.size(); ++offset) {
        int start = -2;
        int end = -2;
        text->attributes(offset, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, int(typed.size())));
    }
    QCOMPARE(text->cursorPosition(), typed.size());
    QVERIFY(accessible->state().editable);
}

void TestAccessibility::fieldIsEditedAsTypingWould()
{
    typeInto(form->KG, QStringLiteral("9"));
    QAccessibleEditableTextInterface *editable = accessibleField(form->KG)->editableTextInterface();
    editable->insertText(1, QStringLiteral("0"));
    QCOMPARE(form->KG->text(), QStringLiteral("90"));
    QCOMPARE(closer->texts(), QStringList{QStringLiteral("Versuchs mal mit abnehmen!")});
    editable->replaceText(0, 2, QStringLiteral("7,5"));
    QCOMPARE(form->KG->text(), QStringLiteral("7,5"));
    editable->deleteText(1, 3);
    QCOMPARE(form->KG->text(), QStringLiteral("7"));
    editable->insertText(5, QStringLiteral("1")); // beyond the text: nothing happens
    QCOMPARE(form->KG->text(), QStringLiteral("7"));
    QCOMPARE(closer->boxes.size(), 1);

    accessibleField(form->PR)->setText(QAccessible::Value, QStringLiteral("5"));
    QCOMPARE(form->PR->text(), QStringLiteral("5"));
    QCOMPARE(closer->texts().last(), QStringLiteral("Call 112 for closer information"));
}

void TestAccessibility::fieldSelectionAndCursor()
{
    typeInto(form->VOL, QStringLiteral("12,5"));
    QAccessibleTextInterface *text = accessibleField(form->VOL)->textInterface();
    text->setSelection(0, 1, 3);
    QCOMPARE(form->VOL->selectedText(), QStringLiteral("2,"));
    int start = -1;
    int end = -1;
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(1, 3));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    text->setCursorPosition(2);
    QCOMPARE(form->VOL->cursorPosition(), 2);

    // Each character lies inside the field, left to right.
    const QRect field(form->VOL->mapToGlobal(QPoint(0, 0)), form->VOL->size());
    int previousLeft = -1;
    for (int offset = 0; offset < 4; ++offset) {
        const QRect character = text->characterRect(offset);
        QVERIFY2(field.contains(character), qPrintable(QString::number(offset)));
        QVERIFY(character.left() > previousLeft);
        previousLeft = character.left();
        QCOMPARE(text->offsetAtPoint(QPoint(character.left() + 1, character.center().y())), offset);
    }
    QVERIFY(text->characterRect(4).isEmpty());
}

// Tab into a filled field selects its text; a screen reader that heard the selection first
// (Orca 48) would speak the selection alone, without the field's name.
void TestAccessibility::focusIsReportedBeforeTheSelection()
{
    typeInto(form->L, QStringLiteral("3"));
    form->KG->setFocus();
    reported.clear();
    QTest::keyClick(form->KG, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->L);
    if (reported.isEmpty())
        QSKIP("no accessibility events reach a handler on this platform");
    const qsizetype focus = reported.indexOf({QAccessible::Focus, form->L});
    const qsizetype selection = reported.indexOf({QAccessible::TextSelectionChanged, form->L});
    QVERIFY(focus >= 0);
    QVERIFY(selection >= 0);
    QVERIFY2(focus < selection, "the selection was reported before the focus");
}

void TestAccessibility::resultIsAnnouncedWhenWritten()
{
    typeFigures(*form, "0,5", "5", "80", "1");
    form->Berechnen->setFocus();
    told.clear();
    QTest::keyClick(form->Berechnen, Qt::Key_Space);
    QCOMPARE(told, QStringList{QStringLiteral("said: Promill Alkohol im Blut: 0,105")});
    QCOMPARE(QApplication::focusWidget(), form->Berechnen);

    // The same result again is heard again.
    QTest::keyClick(form->Berechnen, Qt::Key_Space);
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.last(), told.first());
    QVERIFY(closer->boxes.isEmpty());
}

void TestAccessibility::resultIsAnnouncedBeforeItsWarning()
{
    typeFigures(*form, "3", "40", "50", "1");
    told.clear();
    QTest::mouseClick(form->Berechnen, Qt::LeftButton);
    QCOMPARE(told, (QStringList{QStringLiteral("said: Promill Alkohol im Blut: 13,37"),
                                QStringLiteral("box: Call 112 for closer information")}));
}

void TestAccessibility::typedResultIsNotAnnounced()
{
    // What the user types is echoed by the screen reader as typed; only a written result is
    // announced.
    typeInto(form->PR, QStringLiteral("0,3"));
    QVERIFY2(told.isEmpty(), qPrintable(told.join(u'|')));
}

void TestAccessibility::announcementIsNeverSeen()
{
    typeFigures(*form, "0,5", "5", "80", "1");
    QTest::mouseClick(form->Berechnen, Qt::LeftButton);
    QCOMPARE(told.size(), 1);
    // Whatever carries the announcement covers no pixel of the window and takes no focus.
    for (QWidget *child : form->findChildren<QWidget *>()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child);
        if (accessible->role() != QAccessible::Notification)
            continue;
        QVERIFY(!child->isVisible() || child->size().isEmpty());
        QCOMPARE(child->focusPolicy(), Qt::NoFocus);
    }
}

void TestAccessibility::pictureIgnoresRepeatsAndSpaceFromElsewhere()
{
    form->Picture1->setFocus();
    // A held key: one message, not one for each repeat.
    QTest::sendKeyEvent(QTest::Press, form->Picture1, Qt::Key_Return, QString(), Qt::NoModifier);
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(form->Picture1, &repeated);
    }
    QTest::sendKeyEvent(QTest::Release, form->Picture1, Qt::Key_Return, QString(), Qt::NoModifier);
    QCOMPARE(closer->boxes.size(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), form->Picture1);

    // Space pressed on the picture and released after the focus has moved on clicks nothing.
    QTest::keyPress(form->Picture1, Qt::Key_Space);
    form->KG->setFocus();
    QTest::keyRelease(form->Picture1, Qt::Key_Space);
    QCOMPARE(closer->boxes.size(), 1);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
