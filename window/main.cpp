#include "form1.h"
#include "form1wiring.h"
#include "identity.h"
#include "platformsetup.h"
#include "qttexts.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

namespace {
// A display that is set but cannot be reached makes Qt end with qFatal, which aborts with a
// core dump; end with Qt's own explanation and status 1 instead.
QtMessageHandler qtMessageHandler = nullptr;
void exitOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    qtMessageHandler(type, context, message);
    if (type == QtFatalMsg)
        std::_Exit(EXIT_FAILURE);
}
} // namespace

int main(int argc, char *argv[])
{
    if (!PlatformSetup::hasDisplay())
        return EXIT_FAILURE;
    PlatformSetup::choosePlatform();

    qtMessageHandler = qInstallMessageHandler(exitOnFatal);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessageHandler);
    QApplication::setApplicationName(Identity::applicationName.toString());
    QApplication::setApplicationVersion(Identity::versionText.toString());
    QApplication::setDesktopFileName(Identity::desktopFileName.toString());
    PlatformSetup::adjustFont();

    Form1 form;
    // The user's number format: honours LC_ALL, LC_NUMERIC and LANG.
    Form1Wiring wiring(form, QLocale::system());
    // Nothing shows Qt's own texts before the first frame, so loading them waits for it.
    QTranslator qtTranslator;
    QObject::connect(&form, &Form1::firstFrameShown, &app,
                     [&qtTranslator] { QtTexts::installGerman(qtTranslator); });
    PlatformSetup::showWindow(form);
    return app.exec();
}
