#pragma once

#include <QLabel>

// Shows a picture unscaled at the top-left of a thin sunken border, takes the keyboard focus in
// the tab ring and reports clicks: of the left mouse button, and of Space and Enter while it has
// the focus, as a button does.
class PictureBox : public QLabel
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

public slots:
    // What a click of the left mouse button does.
    void click();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_spaceDown = false;
};
