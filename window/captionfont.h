#pragma once

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>

// A caption and the box it must fit into, in logical pixels: on one line, or wrapped at word
// boundaries where the box is meant to hold several lines.
struct CaptionBox
{
    QString caption;
    QSize size;
    int horizontalPadding = 0; // room the widget keeps for itself, e.g. a button's margins
    bool wraps = false;
};

bool captionFits(const QFont &font, const CaptionBox &box);

// The default font, made smaller in half-point steps until every caption fits its box. The
// window's sizes suit a small dialog font; bigger default fonts would clip its captions.
QFont fittingFont(const QFont &defaultFont, const QList<CaptionBox> &boxes);
