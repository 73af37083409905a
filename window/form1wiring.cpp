/*
 * Turns the window's signals into handler calls and serves what the handlers ask for in return. A
 * text change or click enters m_handlers, which reads and writes fields by name and shows messages
 * through the overrides here. A message call returns only once its box is closed.
 */
#include "form1wiring.h"

#include "announcer.h"
#include "fieldedit.h"
#include "fields.h"
#include "form1.h"
#include "messagebox.h"
#include "picturebox.h"

#include <QPushButton>

// The handlers get this object as both field access and message service; m_handlers is declared
// last, so the form reference and message box are ready before it.
Form1Wiring::Form1Wiring(Form1 &form, const QLocale &locale)
    : QObject(&form), m_form(form), m_messageBox(&form), m_handlers(*this, *this, locale)
{
    connect(&form, &Form1::firstFrameShown, this, [this] { m_messageBox.prepare(); });
    for (const FieldCaption &entry : fieldCaptions) {
        // The lambda copies this view, not its characters, which must outlive the connection.
        const QStringView name = entry.field;
        connect(form.field(name), &QLineEdit::textChanged, this,
                [this, name] { m_handlers.change(name); });
    }
    connect(form.Berechnen, &QPushButton::clicked, this, [this] { m_handlers.berechnenClick(); });
    connect(form.Rat, &QPushButton::clicked, this, [this] { m_handlers.ratClick(); });
    connect(form.Picture1, &PictureBox::clicked, this, [this] { m_handlers.picture1Click(); });
}

QString Form1Wiring::text(QStringView field) const
{
    const FieldEdit *edit = m_form.field(field);
    return edit ? edit->text() : QString();
}

void Form1Wiring::setText(QStringView field, const QString &text)
{
    FieldEdit *edit = m_form.field(field);
    if (!edit)
        return;
    // The calculation's result, heard the moment it is written with the focus left where it is,
    // and before any warning that the new text raises.
    m_form.announcer->announce(captionOf(field).toString() + QStringLiteral(": ") + text);
    edit->replaceText(text);
}

void Form1Wiring::showMessage(const QString &prompt)
{
    m_form.announcer->letLastAnnouncementGoFirst(); // the result before its warning
    m_messageBox.show(prompt);
}

void Form1Wiring::showCorrection(const QString &prompt, QStringView field)
{
    m_messageBox.show(prompt);
    // The box has closed by now, so the focus stays in the field and typing replaces the selected
    // entry.
    if (FieldEdit *edit = m_form.field(field)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}
