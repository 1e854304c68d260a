/*
 * Builds the canned replies and media a test server uses for a live lesson's team contest, effects
 * list and courseware page. Route paths come from conf.json keys through confPath(), so they
 * follow whatever that file holds. The JSON builders make bodies in the status_code/message/data
 * shape, and the route functions wrap them in GET or POST routes. writePicture(), gifBytes() and
 * wavBytes() make the picture, animation and sound files the replies can point at.
 */
#include "schoolserver/schoollivecontest.h"

#include "schoolserver/schoolconf.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUrl>
#include <QtEndian>

namespace kavolo::test {

// Same text as the page=h5course query in the school.js link of coursewarePage().
const QString SchoolLiveContest::kCoursewarePage = QStringLiteral("h5course");

namespace {

QString confPath(const QString &key)
{
    const QString value = SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(key).toString();
    return value.startsWith(QLatin1String("http")) ? QUrl(value).path() : value;
}

SchoolRoute jsonRoute(const QByteArray &method, const QString &path, const QJsonObject &body, int httpStatus)
{
    // The method is set on the route after SchoolRoute::json has built it.
    SchoolRoute route = SchoolRoute::json(path, body, httpStatus);
    route.method = method;
    return route;
}

QJsonObject team(const SchoolLiveContest::Team &t)
{
    return QJsonObject{{QStringLiteral("team_id"), t.id},
                       {QStringLiteral("team_name"), t.name},
                       {QStringLiteral("team_image"), t.image},
                       {QStringLiteral("integral_num"), t.points}};
}

// Appends value in little-endian order whatever the host's byte order; sizeof T sets the width, so
// quint16 writes 2 bytes and quint32 writes 4.
template<typename T>
void appendLittleEndian(QByteArray &bytes, T value)
{
    const T le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&le), sizeof le);
}

} // namespace

QString SchoolLiveContest::teamIdPath()
{
    return confPath(QStringLiteral("getPKMyTeamID"));
}

QString SchoolLiveContest::resultPath()
{
    return confPath(QStringLiteral("getPKresult"));
}

QString SchoolLiveContest::endResultPath()
{
    return confPath(QStringLiteral("getPKendresult"));
}

QString SchoolLiveContest::effectsPath()
{
    return confPath(QStringLiteral("Effects"));
}

QString SchoolLiveContest::coursewarePath()
{
    return confPath(QStringLiteral("h5course"));
}

QJsonObject SchoolLiveContest::contestBody(int studentTeamId, const Team &first, const Team &second,
                                           int studentPoints, int reward, int status)
{
    // pk_id is always 1, and the message is "ok" only for status 200.
    const QJsonObject data{{QStringLiteral("pk_id"), 1},
                           {QStringLiteral("student_team_id"), studentTeamId},
                           {QStringLiteral("student_integral_num"), studentPoints},
                           {QStringLiteral("reward_integral_num"), reward},
                           {QStringLiteral("teams"), QJsonArray{team(first), team(second)}}};
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), status == 200 ? QStringLiteral("ok") : QStringLiteral("失败")},
                       {QStringLiteral("data"), data}};
}

SchoolRoute SchoolLiveContest::teamId(const QJsonObject &body, int httpStatus)
{
    return jsonRoute("GET", teamIdPath(), body, httpStatus);
}

SchoolRoute SchoolLiveContest::result(const QJsonObject &body, int httpStatus)
{
    return jsonRoute("GET", resultPath(), body, httpStatus);
}

SchoolRoute SchoolLiveContest::endResult(const QJsonObject &body, int httpStatus)
{
    return jsonRoute("POST", endResultPath(), body, httpStatus);
}

QJsonObject SchoolLiveContest::effect(const QString &uuid, const QString &gifUrl, const QString &audioUrl)
{
    return QJsonObject{{QStringLiteral("uuid"), uuid},
                       {QStringLiteral("description"), QStringLiteral("特效")},
                       {QStringLiteral("gif_url"), gifUrl},
                       {QStringLiteral("audio_url"), audioUrl},
                       {QStringLiteral("duration"), QStringLiteral("3")}};
}

QJsonObject SchoolLiveContest::effectsBody(const QJsonValue &data, int status)
{
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), status == 200 ? QStringLiteral("ok") : QStringLiteral("失败")},
                       {QStringLiteral("data"), data}};
}

SchoolRoute SchoolLiveContest::effects(const QJsonObject &body, int httpStatus)
{
    return jsonRoute("GET", effectsPath(), body, httpStatus);
}

SchoolRoute SchoolLiveContest::coursewarePage()
{
    static const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>H5课件</title>"
        "<style>body{margin:0;background:#183a5a;color:#fff;font:22px sans-serif}"
        "h1{margin:40px}pre{margin:40px;white-space:pre-wrap}</style>"
        "<script src=\"/pages/qwebchannel.js\"></script>"
        "<script src=\"/pages/school.js?page=h5course\"></script>"
        "</head><body><h1>H5课件：认识分数</h1><pre id=\"received\"></pre></body></html>";
    SchoolRoute route;
    route.method = "GET";
    route.path = coursewarePath();
    // With prefix set, the route also answers any address below the courseware path.
    route.prefix = true;
    route.reply = SchoolReply::text(page, "text/html; charset=utf-8");
    return route;
}

bool SchoolLiveContest::writePicture(const QString &path, const QColor &colour, int side)
{
    // Fills a side × side square with colour and outlines a white circle across its middle half;
    // side 64 gives a 32 × 32 circle at (16, 16). Parent folders are made first, and the result is
    // image.save()'s.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawEllipse(side / 4, side / 4, side / 2, side / 2);
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

QByteArray SchoolLiveContest::gifBytes()
{
    // A 1 x 1 GIF89a with one black pixel.
    static const unsigned char gif[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    return QByteArray(reinterpret_cast<const char *>(gif), sizeof gif);
}

QByteArray SchoolLiveContest::wavBytes(int milliseconds)
{
    // 16-bit mono PCM at 22050 Hz, a quiet square wave.
    constexpr quint32 kRate = 22050;
    // The header is the 44-byte RIFF/WAVE layout: the RIFF size is 36 plus the data bytes,
    // followed by a 16-byte fmt chunk (PCM 1, mono, rate, byte rate rate × 2, block align 2, 16
    // bits) and then the data chunk. The default 200 ms gives 22050 × 200 / 1000 = 4410 samples
    // and 8820 data bytes.
    const quint32 samples = kRate * static_cast<quint32>(milliseconds) / 1000;
    const quint32 dataBytes = samples * 2;
    QByteArray bytes("RIFF");
    appendLittleEndian<quint32>(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ");
    appendLittleEndian<quint32>(bytes, 16);
    appendLittleEndian<quint16>(bytes, 1);
    appendLittleEndian<quint16>(bytes, 1);
    appendLittleEndian<quint32>(bytes, kRate);
    appendLittleEndian<quint32>(bytes, kRate * 2);
    appendLittleEndian<quint16>(bytes, 2);
    appendLittleEndian<quint16>(bytes, 16);
    bytes.append("data");
    appendLittleEndian<quint32>(bytes, dataBytes);
    for (quint32 i = 0; i < samples; ++i)
        appendLittleEndian<qint16>(bytes, (i / 50) % 2 ? 2000 : -2000);
    return bytes;
}

} // namespace kavolo::test
