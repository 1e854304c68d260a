#pragma once

#include "schoolserver/schoolroute.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace kavolo::test {

class SchoolServer;

// The login side of the school: password and SMS-code login, the SMS code, the
// image code and the analytics collector, on the paths of conf.json's keys
// (PostLogin, PostLoginSM, getShortMessage, getImgCode, sensorsSerevrUrl).
class SchoolLogin
{
public:
    static const QString kPostLogin;
    static const QString kPostLoginSM;
    static const QString kShortMessage;
    static const QString kImgCode;
    static const QString kAnalytics;

    // The user object of a successful login, carrying `token`.
    static QJsonObject user(const QString &token);
    // {"status_code":200,"message":"登录成功","data":<user>}
    static QJsonObject success(const QString &token);
    // {"status_code":<status>,"message":<message>} without data.
    static QJsonObject failure(int status, const QString &message);
    // A small JPEG picture (drawn with QImage) showing `code`.
    static QByteArray imageCodeJpeg(const QString &code = QStringLiteral("A7c2"));
    // The image-code reply: data.img_url = "data:image/jpeg;base64," + the picture.
    static QJsonObject imageCodeReply(const QString &code = QStringLiteral("A7c2"));

    // Every login route answering success with `token`, the SMS code and the
    // image code accepted, analytics taken.
    static QVector<SchoolRoute> routes(const QString &token = QStringLiteral("TOK"));

    // The analytics records `server` received under an event name, in order.
    static QJsonArray analyticsRecords(const SchoolServer &server, const QString &event);
};

} // namespace kavolo::test
