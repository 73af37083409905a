#pragma once

#include <QWidget>

// A dividing line: a strip filled with the text colour rather than a frame's line, so that a
// strip one logical pixel high scales with the window where a frame's line stays one device
// pixel thin.
class DividingLine : public QWidget
{
    Q_OBJECT

public:
    explicit DividingLine(QWidget *parent = nullptr);
};
