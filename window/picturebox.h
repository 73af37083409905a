#pragma once

#include <QLabel>
#include <QStringList>

// Shows a picture unscaled at the top-left of a thin sunken border, takes the keyboard focus in
// the tab ring and reports clicks: of the left mouse button, and of Space and Enter while it has
// the focus, as a button does.
class PictureBox : public QLabel
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The picture, as GIF files of drawings of it at growing sizes, the first at the size it is
    // shown at. On a screen of a higher pixel density (a phone's 2 or 3, Windows at 150 %) it is
    // shown from the smallest drawing with as many pixels, rather than from the first one
    // enlarged. Only that drawing is decoded, now and again whenever the picture is drawn at
    // another density; the others stay in their files. Each decoding is logged at debug level in
    // the category tresomat.picture (QT_LOGGING_RULES=tresomat.picture.debug=true).
    void setPicture(const QStringList &drawings);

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
    void showForPixelDensity();

    QStringList m_drawings;
    qreal m_pixelDensity = 0; // the density that the shown pixmap was made for
    bool m_spaceDown = false;
};
