#pragma once

#include <QWidget>

// A horizontal line one logical pixel high in the text colour. A filled strip rather than a
// frame's line, so that it scales with the window where a frame's line stays one device pixel.
class DividingLine : public QWidget
{
    Q_OBJECT

public:
    explicit DividingLine(QWidget *parent = nullptr);
};
