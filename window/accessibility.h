#pragma once

// Gives the window's own widgets the accessible interfaces that a screen reader expects: the
// form is a window named by its caption, the picture can be pressed like a button, and the
// dividing lines are separators. Installed once; later calls do nothing.
void installAccessibleInterfaces();

class QWidget;

// Tells a screen reader that the widget has the focus, before the widget reacts to it: Qt tells
// only afterwards, and a text box that selects its text on focus would be heard as its selection
// alone by a screen reader that takes the selection first (Orca 48).
void reportFocus(QWidget *widget);
