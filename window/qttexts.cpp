/*
 * Feeds a translation catalogue from the program's resources to the application.
 */
#include "qttexts.h"

#include <QCoreApplication>
#include <QTranslator>

bool QtTexts::installGerman(QTranslator &translator)
{
    // A failed load installs nothing; Qt keeps only the pointer, so the caller's translator must
    // stay alive.
    return translator.load(QStringLiteral(":/translations/qtbase_de.qm")) &&
           QCoreApplication::installTranslator(&translator);
}
