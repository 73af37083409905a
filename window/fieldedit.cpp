#include "fieldedit.h"

#include "accessibility.h"

#include <limits>

FieldEdit::FieldEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void FieldEdit::focusInEvent(QFocusEvent *event)
{
    reportFocus(this); // before the text box selects its text on Tab
    QLineEdit::focusInEvent(event);
}

void FieldEdit::replaceText(const QString &text)
{
    if (text == this->text())
        emit textChanged(text); // setText() stays silent for an unchanged text
    else
        setText(text);
    // setText() leaves the cursor at the end, and the field would scroll to it: a long result
    // would show its last digits only. A text set by the program is shown from its start.
    setCursorPosition(0);
}
