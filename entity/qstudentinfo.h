#pragma once

#include <QJsonObject>
#include <QString>

namespace zorv {

// The logged-in pupil.
class QStudentInfo
{
public:
    QString user_id;
    QString real_name;
    QString nickname;
    QString user_avatar;
    QString invite_code;
    QString user_access_token;
    QString student_id;
    QString student_name;
    QString student_avatar;
    // Decimal text of a number.
    QString signature;
    QString balance;
    QString grade;
    QString grade_id;
    QString mobile;
    QString uc_student_id;
    QString uc_user_id;

    // The user object; an empty object leaves every field as it was.
    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

} // namespace zorv
