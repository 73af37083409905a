#include "fieldedit.h"

#include <limits>

FieldEdit::FieldEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void FieldEdit::replaceText(const QString &text)
{
    if (text == this->text())
        emit textChanged(text); // setText() stays silent for an unchanged text
    else
        setText(text);
}
