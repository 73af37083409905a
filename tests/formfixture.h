#pragma once

#include "form1.h"
#include "form1wiring.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

// The window as the widget tests meet and drive it.

// Wires the window as the program does and shows it. True once it is the active window and has
// finished its first frame, which brings the icon and the picture: the window as a user first
// sees it.
inline bool showWired(Form1 &form)
{
    new Form1Wiring(form, QLocale(QLocale::German, QLocale::Germany));
    QSignalSpy startedUp(&form, &Form1::firstFrameShown);
    form.show();
    return QTest::qWaitForWindowActive(&form) && (!startedUp.isEmpty() || startedUp.wait());
}

// Gives the field the focus and types the text into it, key by key.
inline void typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Types the four figures, each into its field.
inline void typeFigures(Form1 &form, const char *l, const char *vol, const char *kg,
                        const char *time)
{
    typeInto(form.L, QString::fromUtf8(l));
    typeInto(form.VOL, QString::fromUtf8(vol));
    typeInto(form.KG, QString::fromUtf8(kg));
    typeInto(form.time, QString::fromUtf8(time));
}
