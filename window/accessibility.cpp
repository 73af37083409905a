#include "accessibility.h"

#include "announcer.h"
#include "dividingline.h"
#include "fieldedit.h"
#include "form1.h"
#include "picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

namespace {

// A text box as a screen reader reads and edits it. Qt's own line-edit interface answers every
// question about text attributes with a run of no characters at the asked offset; Orca joins
// such runs into one that stops before the last character, and speaks "7" for a field that holds
// "75". This one reports the whole text as one run without attributes, and serves the rest from
// the text box's public interface.
class AccessibleField : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface
{
public:
    explicit AccessibleField(FieldEdit *field) : QAccessibleWidget(field, QAccessible::EditableText)
    {}

    FieldEdit *field() const { return static_cast<FieldEdit *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return field()->text();
        return QAccessibleWidget::text(type);
    }

    void setText(QAccessible::Text type, const QString &text) override
    {
        if (type == QAccessible::Value)
            field()->setText(text);
        else
            QAccessibleWidget::setText(type, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // The text

    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset < 0 || endOffset < startOffset)
            return {};
        return field()->text().mid(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return int(field()->text().size()); }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // A field has no text attributes: the whole text is one plain run.
        const int length = characterCount();
        if (offset < 0 || offset > length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = length;
        return {};
    }

    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }

    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !field()->hasSelectedText())
            return;
        *startOffset = field()->selectionStart();
        *endOffset = field()->selectionEnd();
    }

    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            field()->deselect();
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QString text = field()->text();
        if (offset < 0 || offset >= text.size())
            return {};
        // Measured from the text cursor, which is where the field has scrolled its text to.
        const QFontMetrics metrics(field()->font());
        const QRect cursor = field()->cursorRect();
        const int x = cursor.center().x() + metrics.horizontalAdvance(text.left(offset)) -
                      metrics.horizontalAdvance(text.left(field()->cursorPosition()));
        const QRect character(x, cursor.top(), metrics.horizontalAdvance(text.at(offset)),
                              cursor.height());
        return character.translated(field()->mapToGlobal(QPoint(0, 0)));
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }

    // Editing, as typing would: each change raises the field's change notification.

    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }

    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        const QString old = field()->text();
        if (startOffset < 0 || endOffset < startOffset || endOffset > old.size())
            return;
        field()->setText(QString(old).replace(startOffset, endOffset - startOffset, text));
    }
};

// The picture: an image that a screen reader can press, as a mouse click does.
class AccessiblePicture : public QAccessibleWidget
{
public:
    explicit AccessiblePicture(PictureBox *picture)
        : QAccessibleWidget(picture, QAccessible::Graphic)
    {}

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // Queued, as Qt presses a button: the picture's message is modal, and the screen
        // reader's call must return before it, not when the user has closed it.
        QMetaObject::invokeMethod(static_cast<PictureBox *>(widget()), &PictureBox::click,
                                  Qt::QueuedConnection);
    }
};

// Qt asks with each class name of the object, the most derived first.
QAccessibleInterface *interfaceFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("Form1"))
        return new QAccessibleWidget(static_cast<Form1 *>(object), QAccessible::Window);
    if (className == QLatin1String("FieldEdit"))
        return new AccessibleField(static_cast<FieldEdit *>(object));
    if (className == QLatin1String("PictureBox"))
        return new AccessiblePicture(static_cast<PictureBox *>(object));
    if (className == QLatin1String("DividingLine"))
        return new QAccessibleWidget(static_cast<DividingLine *>(object), QAccessible::Separator);
    if (className == QLatin1String("Announcer"))
        return new QAccessibleWidget(static_cast<Announcer *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    Q_UNUSED(installed);
}

void reportFocus(QWidget *widget)
{
    QAccessibleEvent event(widget, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}
