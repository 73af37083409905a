/*
 * Qt's background fill draws the strip, without a paintEvent.
 */
#include "dividingline.h"

DividingLine::DividingLine(QWidget *parent) : QWidget(parent)
{
    // Off by default; the role alone would paint nothing.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::WindowText);
}
