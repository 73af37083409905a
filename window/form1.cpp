#include "form1.h"

#include "accessibility.h"
#include "announcer.h"
#include "dividingline.h"
#include "fieldedit.h"
#include "fields.h"
#include "gifreader.h"
#include "identity.h"
#include "picturebox.h"
#include "twips.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {
QString captionFor(QStringView field)
{
    return captionOf(field).toString();
}
} // namespace

// A fixed, single border: on Windows the thin frame of a fixed-size dialog, which the user cannot
// drag (other platforms ignore that hint and take the fixed size alone).
Form1::Form1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tresomat Beta 3"));

    // Created in tab order, so the focus chain is the creation order; labels take no focus.
    KG = addField(Field::KG, Twips::rect(120, 120, 735, 285));
    L = addField(Field::L, Twips::rect(120, 480, 735, 285));
    VOL = addField(Field::VOL, Twips::rect(120, 840, 735, 285));
    time = addField(Field::time, Twips::rect(120, 1200, 735, 285));
    Berechnen = addButton(QStringLiteral("Berechnen"), QStringLiteral("Berechnen"),
                          Twips::rect(120, 1800, 1215, 375));
    Rat = addButton(QStringLiteral("Rat"), QStringLiteral("Wichtiger Rat"),
                    Twips::rect(2280, 1800, 1215, 375));
    PR = addField(Field::PR, Twips::rect(120, 2400, 735, 285));
    Label4 = addLabel(QStringLiteral("Label4"), captionFor(Field::PR),
                      Twips::rect(960, 2520, 2415, 255));
    Label1 =
        addLabel(QStringLiteral("Label1"), captionFor(Field::KG), Twips::rect(960, 240, 2535, 255));
    Label3 =
        addLabel(QStringLiteral("Label3"), captionFor(Field::L), Twips::rect(960, 600, 2535, 255));
    Label2 = addLabel(QStringLiteral("Label2"), captionFor(Field::VOL),
                      Twips::rect(960, 960, 2535, 255));
    Stun = addLabel(QStringLiteral("Stun"), captionFor(Field::time),
                    Twips::rect(960, 1320, 2535, 255));
    Label5 = addLabel(QStringLiteral("Label5"), Identity::copyright.toString(),
                      Twips::rect(120, 2880, 1575, 255));
    Label6 = addLabel(QStringLiteral("Label6"), Identity::email.toString(),
                      Twips::rect(120, 3120, 1455, 255));
    Label7 = addLabel(QStringLiteral("Label7"),
                      QStringLiteral("Updates und weitere Downloads unter ") +
                          Identity::webAddress.toString(),
                      Twips::rect(120, 3360, 1695, 735));

    Picture1 = new PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(Twips::rect(2280, 3000, 790, 910));
    Picture1->setAccessibleName(QStringLiteral("Bieretikett"));

    Line1 = addLine(QStringLiteral("Line1"), 1680, 3480);
    Line2 = addLine(QStringLiteral("Line2"), 2760, 3480);
    announcer = new Announcer(this);

    Label1->setBuddy(KG);
    Label3->setBuddy(L);
    Label2->setBuddy(VOL);
    Stun->setBuddy(time);
    Label4->setBuddy(PR);

    setFont(fittingFont(QApplication::font(this), captionBoxes()));

    // The client area; setGeometry places it, where move() would place the frame.
    setGeometry(QRect(Twips::point(2145, 1740), Twips::size(3525, 4260)));
    setFixedSize(Twips::size(3525, 4260));
    KG->setFocus();
}

void Form1::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // What a bare window does not do at start (decoding the images, loading Qt's GIF plugin for
    // them, building the message box) waits until the first frame is on the screen.
    if (!m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &Form1::finishStartUp);
    }
}

void Form1::finishStartUp()
{
    QIcon icon;
    for (const char *name : {":/images/icon-16.gif", ":/images/icon-32.gif"})
        icon.addPixmap(QPixmap::fromImage(GifReader(QString::fromLatin1(name)).read()));
    setWindowIcon(icon);
    Picture1->setPicture({QStringLiteral(":/images/picture.gif"),
                          QStringLiteral(":/images/picture@2x.gif"),
                          QStringLiteral(":/images/picture@3x.gif")});
    emit firstFrameShown();
}

FieldEdit *Form1::field(QStringView name) const
{
    return findChild<FieldEdit *>(name.toString(), Qt::FindDirectChildrenOnly);
}

FieldEdit *Form1::addField(QStringView name, const QRect &geometry)
{
    auto *edit = new FieldEdit(this);
    edit->setObjectName(name.toString());
    edit->setGeometry(geometry);
    return edit;
}

QPushButton *Form1::addButton(const QString &name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Enter presses a button that has the focus; outside a dialog Qt needs autoDefault for it.
    // No button is the window's default button, so Enter in a field presses none.
    button->setAutoDefault(true);
    return button;
}

QLabel *Form1::addLabel(const QString &name, const QString &caption, const QRect &geometry)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

DividingLine *Form1::addLine(const QString &name, int y, int length)
{
    auto *line = new DividingLine(this);
    line->setObjectName(name);
    line->setGeometry(QRect(Twips::point(0, y), QSize(Twips::toPixels(length), 1)));
    return line;
}

QList<CaptionBox> Form1::captionBoxes() const
{
    QList<CaptionBox> boxes;
    for (QLabel *label : {Label4, Label1, Label3, Label2, Stun, Label5, Label6})
        boxes.append({label->text(), label->size()});
    boxes.append({Label7->text(), Label7->size(), 0, true}); // the one label of several lines
    const int buttonPadding = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin) +
                                   style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    for (QPushButton *button : {Berechnen, Rat})
        boxes.append({button->text(), button->size(), buttonPadding});
    return boxes;
}
