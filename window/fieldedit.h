#pragma once

#include <QLineEdit>

// A text box of the form: no length limit of its own, and a program-set text that always raises
// textChanged, also when it equals the text already there, so that the field's check runs again,
// and that is shown from its first character.
class FieldEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit FieldEdit(QWidget *parent = nullptr);

    void replaceText(const QString &text);

    // Where the text cursor is drawn; a screen reader locates characters from it.
    using QLineEdit::cursorRect;

protected:
    void focusInEvent(QFocusEvent *event) override;
};
