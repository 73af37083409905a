#include "picturebox.h"

#include "gifreader.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {
Q_LOGGING_CATEGORY(lcPicture, "tresomat.picture", QtInfoMsg)
}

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

void PictureBox::setPicture(const QStringList &drawings)
{
    m_drawings = drawings;
    m_pixelDensity = 0;
    showForPixelDensity();
}

// The screen's density can change while the program runs (the window moved to another screen,
// the screen's scale changed, a browser zoomed), and Qt draws the window again for the new one,
// so it is asked each time the picture is drawn: the paint event is where Qt 6.4 (Debian 12) and
// 6.8 alike tell it, with no event of its own before 6.6.
void PictureBox::showForPixelDensity()
{
    const qreal density = devicePixelRatioF();
    if (m_drawings.isEmpty() || density == m_pixelDensity)
        return;
    m_pixelDensity = density;
    // Each drawing's size comes from its header; only the one chosen is decoded.
    QSize pixels;
    for (qsizetype i = 0; i < m_drawings.size(); ++i) {
        GifReader reader(m_drawings[i]);
        const QSize size = reader.size();
        if (i == 0)
            pixels = QSize(qRound(size.width() * density), qRound(size.height() * density));
        if (size.width() < pixels.width() && i + 1 < m_drawings.size())
            continue;
        qCDebug(lcPicture).noquote()
            << m_drawings[i] << "decoded for a pixel density of" << density;
        QImage image = reader.read();
        if (image.size() != pixels)
            image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(density);
        setPixmap(QPixmap::fromImage(std::move(image)));
        return;
    }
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
