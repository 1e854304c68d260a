#pragma once

#include <QMetaType>
#include <QString>

// One lesson-material download. The file download worker fills only id, url
// and name; the material queue uses all of them.
struct DownloadInfo
{
    QString id;
    QString url;
    QString name;
    // "0" not on disk, "1" on disk, "2" waiting, "3" failed.
    QString status;
    // Carried along, never filled.
    QString reserved;
    // May be empty: the file then lies directly in the course's type folder.
    QString lessonId;
    QString courseId;
    // The material type as a Chinese word, also the name of its folder.
    QString typeText;

    void clear() { *this = DownloadInfo(); }
};

Q_DECLARE_METATYPE(DownloadInfo)
