#include "form1.h"
#include "form1wiring.h"
#include "identity.h"
#include "platformsetup.h"

#include <QApplication>
#include <QLibraryInfo>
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
    // Qt's own texts (a field's context menu, the OK button) in the user's language. Nothing
    // shows them before the first frame, so loading them waits for it.
    QTranslator qtTranslator;
    QObject::connect(&form, &Form1::firstFrameShown, &app, [&qtTranslator] {
        if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qtTranslator);
    });
    form.show();
    return app.exec();
}
