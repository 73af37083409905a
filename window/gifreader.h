#pragma once

#include <QImageReader>

// Every image of the window is a GIF, the icon too, so that no PNG decoder is needed; each is read
// by the GIF plugin alone: left to guess the format, Qt loads every image plugin it has (JPEG,
// ICO, ...) to ask each.
class GifReader : public QImageReader
{
public:
    explicit GifReader(const QString &path) : QImageReader(path, "gif")
    {
        setAutoDetectImageFormat(false);
    }
};
