// Times a paste into a field of the real window, offscreen, for growing sizes up to 1 MB: the
// paste, the field's change notification and its check. Linear time shows as a constant time
// per character.
#include "fieldedit.h"
#include "form1.h"
#include "form1wiring.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Form1 form;
    Form1Wiring wiring(form, QLocale(QLocale::German, QLocale::Germany));
    form.show();
    if (!QTest::qWaitForWindowActive(&form))
        return 1;

    // Digits below every threshold ("0000...01"), so that no message box interrupts; and
    // letters, which the number check rejects at once.
    std::printf("%-10s %-8s %12s %14s\n", "chars", "text", "median ms", "ns per char");
    for (const char *kind : {"digits", "letters"}) {
        for (int size : {1000, 10000, 100000, 1000000}) {
            const QString text =
                kind[0] == 'd' ? QString(size - 1, u'0') + u'1' : QString(size, u'x');
            QGuiApplication::clipboard()->setText(text);
            std::vector<qint64> times;
            for (int run = 0; run < 5; ++run) {
                form.KG->clear();
                form.KG->setFocus();
                QElapsedTimer timer;
                timer.start();
                QTest::keyClick(form.KG, Qt::Key_V, Qt::ControlModifier);
                times.push_back(timer.nsecsElapsed());
                if (form.KG->text().size() != size)
                    return 1;
            }
            std::sort(times.begin(), times.end());
            const double median = double(times[times.size() / 2]);
            std::printf("%-10d %-8s %12.2f %14.1f\n", size, kind, median / 1e6, median / size);
        }
    }
    return 0;
}
