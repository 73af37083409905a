#pragma once

#include <QString>

class QWidget;

// The title of every message box.
inline const QString applicationTitle = QStringLiteral("Tresomat");

// Shows a modal message box with the prompt as its only text, one OK button and no icon, and
// returns when the user has closed it.
void showMessageBox(QWidget *parent, const QString &prompt);
