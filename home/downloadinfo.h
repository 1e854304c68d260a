#pragma once

#include <QString>

// One lesson-material download.
struct DownloadInfo
{
    QString id;
    QString lessonId;
    QString name;
    QString url;
    QString courseId;
    QString typeText;
    QString status;
    QString more;
};
