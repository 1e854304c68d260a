#pragma once

#include <QString>

class QPixmap;

// One chat picture of a lesson as the live and replay frames keep it for
// their picture viewer. The frame owns the record and its pixmap and keeps
// both alive while the viewer holds the list; the viewer reads only
// `picture`.
struct PictureItem
{
    bool loaded = false;
    QString url;
    // Null until the picture has been downloaded.
    QPixmap *picture = nullptr;
};
