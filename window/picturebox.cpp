#include "picturebox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

PictureBox::PictureBox(QWidget *parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    event->accept();
}

// A click is a press and a release of the left button over the picture, like a button's click.
void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

// As on a button: Enter clicks when pressed, Space when released after a press here. A held key
// repeats neither, so the message does not come back the moment it is closed.
void PictureBox::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            click();
        break;
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            m_spaceDown = true;
        break;
    default:
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PictureBox::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        event->accept();
        click();
        return;
    }
    QLabel::keyReleaseEvent(event);
}

void PictureBox::focusOutEvent(QFocusEvent *event)
{
    m_spaceDown = false; // a Space released elsewhere clicks nothing here
    QLabel::focusOutEvent(event);
}

void PictureBox::click()
{
    emit clicked();
}

void PictureBox::setPicture(const QList<QImage> &drawings)
{
    m_drawings = drawings;
    m_pixelDensity = 0;
    showForPixelDensity();
}

// The screen's density can change while the program runs (the window moved to another screen, a
// phone turned), so it is asked each time the picture is drawn.
void PictureBox::showForPixelDensity()
{
    const qreal density = devicePixelRatioF();
    if (m_drawings.isEmpty() || density == m_pixelDensity)
        return;
    m_pixelDensity = density;
    const QSize size = m_drawings.first().size();
    const QSize pixels(qRound(size.width() * density), qRound(size.height() * density));
    const auto drawing =
        std::find_if(m_drawings.begin(), m_drawings.end(),
                     [pixels](const QImage &d) { return d.width() >= pixels.width(); });
    QImage image = drawing != m_drawings.end() ? *drawing : m_drawings.last();
    if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(density);
    setPixmap(QPixmap::fromImage(image));
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    showForPixelDensity();
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // A label draws no focus indicator of its own; keyboard users need to see where they are.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
