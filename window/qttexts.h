#pragma once

class QTranslator;

// Qt's own texts (a field's context menu, the buttons of a box) in German, the language of the
// window, whatever language the system is set to. They are built into the program.
namespace QtTexts {
// Loads them into the translator and installs it; false if they could not be loaded.
bool installGerman(QTranslator &translator);
} // namespace QtTexts
