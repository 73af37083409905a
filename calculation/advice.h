#pragma once

#include <QStringView>

enum class Advice { NoAdvice, BelowThreshold, AboveThreshold };

// Fixed text, with a comma whatever the user's locale.
inline constexpr QStringView adviceThreshold = u"0,5";
inline constexpr QStringView belowThresholdAdvice = u"Noch darfst Du fahren...";
inline constexpr QStringView aboveThresholdAdvice =
    u"Wenn du Spass dran hast, kannst du auch noch fahren. Aber lass dich nicht von den grünen "
    u"Männern anhalten!";

// Places a text against the threshold text character by character, not as a number: "0,50"
// sorts after "0,5" and so gets the above-threshold advice.
Advice adviceFor(QStringView text);
