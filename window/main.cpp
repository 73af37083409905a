#include "form1.h"
#include "form1wiring.h"
#include "identity.h"
#include "platformchoice.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {
// Without a display Qt would abort with a core dump; say what is wrong instead. Only X11 and
// Wayland need one named; Windows always has its desktop.
bool hasDisplay()
{
#ifdef Q_OS_WIN
    return true;
#else
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    return false;
#endif
}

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
    if (!hasDisplay()) {
        std::fputs("Tresomat: no graphical display found (neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set); start it from a desktop session.\n",
                   stderr);
        return EXIT_FAILURE;
    }

    // Through XWayland where the session offers it; platformchoice.h says why.
    const QByteArray platforms = preferredPlatforms(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                                    qgetenv("WAYLAND_DISPLAY"));
    if (!platforms.isEmpty())
        qputenv("QT_QPA_PLATFORM", platforms);

    qtMessageHandler = qInstallMessageHandler(exitOnFatal);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessageHandler);
    QApplication::setApplicationName(Identity::applicationName.toString());
    QApplication::setApplicationVersion(Identity::versionText.toString());
    QApplication::setDesktopFileName(Identity::desktopFileName.toString());
#ifdef Q_OS_WIN
    // Antialiased text, ClearType, as Windows draws it by default. Without the
    // request Qt takes glyphs of the system's default quality, and under Wine those lose their
    // thin strokes at the small size the captions are fitted to ("Körpergew cht  n Kg").
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
#endif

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
