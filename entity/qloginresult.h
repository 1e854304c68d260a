#pragma once

#include "entity/qbaseentity.h"
#include "entity/qstudentinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zorv {

// The server's reply to a login (password or SMS code).
class QLoginResult : public QBaseEntity
{
public:
    // The reply's `data`.
    QJsonObject data;
    // The whole reply as received.
    QJsonObject json;

    // Keeps the reply and reads its head and `data`.
    void FillFromReply(const QJsonObject &reply);
    // The login page message: `oper` "login" and the two storage keys; empty
    // when the reply had no user data.
    QJsonObject ToLoginJson() const;
};

// The login record that the context holds: the storage token and the user,
// read from a login page message.
class QLoginStorage : public QBaseEntity
{
public:
    QString storage_token;
    QStudentInfo user;
    // The login page message last read.
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &message);
    // The values of the two login cookies.
    QJsonObject ToJson() const;
};

// The course-list page's operation message (which lesson to open and how).
class QOperMessage : public QBaseEntity
{
public:
    QString oper;
    QString lesson_id;
    QString student_course_id;
    QString teach_type;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// The recorded-lesson page's lesson selection.
class QLessonOperMessage : public QBaseEntity
{
public:
    QString oper;
    QString lesson_id;
    QString student_course_id;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// Whether the pupil already confirmed the default password.
class QPwdConfirm : public QBaseEntity
{
public:
    QString is_confirm;

    void AnalyzeJosnToEntity(const QByteArray &bytes);
};

// The app picture's address.
class QAppUrl : public QBaseEntity
{
public:
    QString value;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QByteArray &bytes);
};

} // namespace zorv
