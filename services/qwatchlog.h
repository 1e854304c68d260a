#pragma once

#include <QJsonObject>
#include <QString>

namespace zorv {

// One viewing-behaviour log entry. A plain value record.
class QWatchLog
{
public:
    // 0 red packet, 1 answer sheet, 2 class test, 3 video stalled 10 s,
    // 4 invited to speak, 5 live start, 6 vote.
    int type = 0;
    int course_id = 0;
    int lesson_id = 0;
    // The lesson's play type: 1 live, 2 recorded, 3 replay.
    int learn_type = 0;
    QString description;

    // type and learn_type are written as their names; unknown values as "".
    QJsonObject ToJson() const;

    static QString typeText(int type);
    static QString learnTypeText(int learnType);
};

} // namespace zorv
