#pragma once

class QWidget;

// A screen reader on a web page reads the page's elements. Qt's accessibility layer for the web
// mirrors each control of a window as an element of the page, but only once the user has found
// and pressed the "Enable Screen Reader" button that it puts over the window, and it names an
// input field by an attribute that no screen reader reads, leaves its value out, and mirrors a
// picture and a message box as plain text.
namespace WebAccessibility {

// Once the window is shown: switches Qt's layer on without its button, and completes what it
// mirrors, from now on: each field named by its caption and giving its value, the picture an
// image with its name, a message box an alert dialog named by its title and described by its
// text, and the element of the page that takes the keys standing in for the control that has
// the focus.
void start(QWidget &window);

} // namespace WebAccessibility
