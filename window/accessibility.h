#pragma once

// Gives the window's own widgets the accessible interfaces that a screen reader expects: the
// form is a window named by its caption, the picture can be pressed like a button, and the
// dividing lines are separators. Installed once; later calls do nothing.
void installAccessibleInterfaces();
