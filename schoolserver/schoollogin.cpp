/*
 * Provides the login endpoints of a test school server: fixed paths, a canned JSON reply for each,
 * and a drawn picture for the image-code endpoint. routes() pairs the paths with replies from
 * success(), failure() and imageCodeReply(), and each reply has status_code 200.
 * analyticsRecords() reads back what the client posted to the analytics path from the server's
 * logged requests.
 */
#include "schoolserver/schoollogin.h"

#include "schoolserver/schoolserver.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

namespace kavolo::test {

const QString SchoolLogin::kPostLogin = QStringLiteral("/api/student/login");
const QString SchoolLogin::kPostLoginSM = QStringLiteral("/api/student/loginBySmsCode");
const QString SchoolLogin::kShortMessage = QStringLiteral("/api/student/sendSmsCode");
const QString SchoolLogin::kImgCode = QStringLiteral("/api/student/imgCode");
const QString SchoolLogin::kAnalytics = QStringLiteral("/sa");

QJsonObject SchoolLogin::user(const QString &token)
{
    return {{QStringLiteral("user_access_token"), token},
            {QStringLiteral("user_id"), QStringLiteral("10086")},
            {QStringLiteral("student_name"), QStringLiteral("小明")},
            {QStringLiteral("student_avatar"), QString()},
            {QStringLiteral("mobile"), QStringLiteral("13800000000")}};
}

QJsonObject SchoolLogin::success(const QString &token)
{
    return {{QStringLiteral("status_code"), 200},
            {QStringLiteral("message"), QStringLiteral("登录成功")},
            {QStringLiteral("data"), user(token)}};
}

QJsonObject SchoolLogin::failure(int status, const QString &message)
{
    return {{QStringLiteral("status_code"), status}, {QStringLiteral("message"), message}};
}

QByteArray SchoolLogin::imageCodeJpeg(const QString &code)
{
    // Drawn without text: fonts need a GUI application, this server has none.
    QImage image(131, 40, QImage::Format_RGB32);
    image.fill(QColor(240, 248, 245));
    const QByteArray seed = code.toUtf8();
    for (int i = 0; i < seed.size(); ++i) {
        // Each UTF-8 byte picks a hue of (byte × 37) mod 360, so "7" (55) gives 235, and fills an
        // 18 × 24 block, with blocks 28 pixels apart. The fifth block is cut to 9 columns by the
        // 131-pixel width, and later blocks fall outside the image.
        const QColor color = QColor::fromHsv((uchar(seed.at(i)) * 37) % 360, 200, 160);
        const int x0 = 10 + i * 28;
        for (int x = x0; x < x0 + 18 && x < image.width(); ++x) {
            for (int y = 8; y < 32; ++y)
                image.setPixelColor(x, y, color);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

QJsonObject SchoolLogin::imageCodeReply(const QString &code)
{
    // The JPEG is sent inline as a base64 data URL, so the reply carries the picture itself.
    const QString url = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(imageCodeJpeg(code).toBase64());
    return {{QStringLiteral("status_code"), 200},
            {QStringLiteral("message"), QStringLiteral("ok")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("img_url"), url}}}};
}

QVector<SchoolRoute> SchoolLogin::routes(const QString &token)
{
    QVector<SchoolRoute> list;
    list << SchoolRoute::json(kPostLogin, success(token));
    list << SchoolRoute::json(kPostLoginSM, success(token));
    // The SMS and analytics replies reuse failure() with status 200, which gives just status_code
    // and message.
    list << SchoolRoute::json(kShortMessage, failure(200, QStringLiteral("发送成功")));
    list << SchoolRoute::json(kImgCode, imageCodeReply());
    list << SchoolRoute::json(kAnalytics, failure(200, QStringLiteral("ok")));
    return list;
}

QJsonArray SchoolLogin::analyticsRecords(const SchoolServer &server, const QString &event)
{
    QJsonArray found;
    for (const SchoolRequest &request : server.requests(kAnalytics)) {
        // A body that is not a JSON array adds nothing. Matching records are returned in the order
        // server.requests() gives and, within each request, in batch order.
        const QJsonArray batch = QJsonDocument::fromJson(request.body).array();
        for (const QJsonValue &record : batch) {
            if (record.toObject().value(QStringLiteral("event")).toString() == event)
                found.append(record);
        }
    }
    return found;
}

} // namespace kavolo::test
