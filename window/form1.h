#pragma once

#include "captionfont.h"

#include <QWidget>

class Announcer;
class DividingLine;
class FieldEdit;
class PictureBox;
class QLabel;
class QPushButton;

// The one window: four input fields with their labels, two buttons, the result field, the
// picture, the maker's labels and two dividing lines, at fixed positions.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);

    // The text box with this control name (KG, L, VOL, time or PR), or nullptr.
    FieldEdit *field(QStringView name) const;

    // Every caption with the box it must fit into.
    QList<CaptionBox> captionBoxes() const;

    FieldEdit *KG;
    FieldEdit *L;
    FieldEdit *VOL;
    FieldEdit *time;
    QPushButton *Berechnen;
    QPushButton *Rat;
    FieldEdit *PR;
    QLabel *Label4;
    QLabel *Label1;
    QLabel *Label3;
    QLabel *Label2;
    QLabel *Stun;
    QLabel *Label5;
    QLabel *Label6;
    QLabel *Label7;
    PictureBox *Picture1;
    DividingLine *Line1;
    DividingLine *Line2;
    // Speaks what the program writes into a field, for screen-reader users.
    Announcer *announcer;

signals:
    // The window is on the screen; work that can wait for this may start now.
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void finishStartUp();
    FieldEdit *addField(QStringView name, const QRect &geometry);
    QPushButton *addButton(const QString &name, const QString &caption, const QRect &geometry);
    QLabel *addLabel(const QString &name, const QString &caption, const QRect &geometry);
    DividingLine *addLine(const QString &name, int y, int length);

    bool m_painted = false;
};
