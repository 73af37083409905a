#pragma once

#include "form1.h"
#include "form1wiring.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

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
