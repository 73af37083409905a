#pragma once

#include <QLocale>
#include <QStringView>

class FieldAccess;
class MessageService;

// What the user is told when a click on Berechnen gives no estimate.
namespace FailureMessage {
inline constexpr QStringView notANumber = u"Bitte eine Zahl eingeben: "; // then the caption
inline constexpr QStringView zeroBodyWeight = u"Das Körpergewicht darf nicht 0 sein.";
inline constexpr QStringView outOfRange =
    u"Das Ergebnis liegt außerhalb des darstellbaren Bereichs.";
} // namespace FailureMessage

// The window's event handlers. They keep no state: each reads the fields it needs when it needs
// them, and either sets PR or shows a message.
class Handlers
{
public:
    Handlers(FieldAccess &fields, MessageService &messages, const QLocale &locale);

    void berechnenClick() const;
    // The change notification of KG, L, VOL, time or PR.
    void change(QStringView field) const;
    void ratClick() const;
    void picture1Click() const;

private:
    FieldAccess &m_fields;
    MessageService &m_messages;
    QLocale m_locale;
};
