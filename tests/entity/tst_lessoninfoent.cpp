/*
 * Checks how the lesson-info record reads a reply, what it keeps across rereads, and what it
 * writes back. Most tests first read kFullReply through AnalyzeJosnToEntity and then read a second
 * reply into the same record. Each of these tests pins which fields the later reply overwrites,
 * clears or leaves alone. The status head, the record's own student_lesson_token, the QBaseEntity
 * token, the owned QLiveData and the video list are checked separately because each follows its
 * own rule. ToJson, the two query builders and getCourseTypeName are then checked against whatever
 * state the reading left.
 */
#include "tst_lessoninfoent.h"

#include "entitytestjson.h"

#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"

#include <QUrlQuery>
#include <QtTest>

using namespace zorv;

namespace {

// A full lesson-info reply of a live lesson.
const QByteArray kFullReply = QString(R"({
  "status_code": 200, "message": "成功",
  "data": {
    "course_id": "c1", "lesson_id": "l1", "course_name": "数学", "course_type": "2",
    "course_mode": 1, "teach_mode": "3", "lesson_name": "第一课", "lesson_num": "1",
    "lesson_name_custom_show": "show",
    "lesson_major_teacher_info": {"teacher_id": "t1", "teacher_name": "王老师", "teacher_avatar": "a1"},
    "lesson_assistant_teacher_info": {"teacher_id": "t2", "teacher_name": "李老师", "teacher_avatar": "a2"},
    "lesson_introduction": "intro", "video_duration": "3600",
    "video_data": {"play_info": [{"video_id": "v1", "teaching_stage": "major_first"}],
                   "flower_num": {"major_teacher": "5", "assistant_teacher": "6"}},
    "last_watch_second": "12", "lesson_video_status": "3", "error_message": "",
    "student_lesson_token": "slt-1", "next_lesson_id": "l2", "course_class_group_id": "g1",
    "lesson_asset": {"integral_num": "10", "coin_num": "20"},
    "live_data": {"is_shut_up": "1", "teacher_type": 2, "flower_num": "9", "teaching_stage": "major_first",
                  "play_info": {"flv": [{"play_url": "http://127.0.0.1/a.flv"}]}},
    "collect_log_info": {"log_address": "addr", "log_token": "lt"},
    "category_name": "cat", "class_date_range": "dr", "class_rate": "rate", "class_time_range": "tr",
    "course_form": "form", "grade_names": "g", "total_lesson_num": "20", "has_assistant_teacher": "0",
    "subject_name": "sub", "pk_team": {"team_id": "7"}
  }
})").toUtf8();

} // namespace

void TestLessonInfoEnt::defaults()
{
    QLessonInfoEnt lesson;
    QCOMPARE(lesson.status_code, 0);
    QVERIFY(lesson.message.isEmpty());
    QCOMPARE(lesson.reserved, Q_INT64_C(0));
    QVERIFY(lesson.lesson_id.isEmpty());
    QCOMPARE(lesson.course_type, 0);
    QCOMPARE(lesson.course_mode, 0);
    QCOMPARE(lesson.teach_mode, 0);
    QCOMPARE(lesson.lesson_video_status, 0);
    QVERIFY(lesson.student_lesson_token.isEmpty());
    QVERIFY(lesson.has_assistant_teacher.isEmpty());
    QVERIFY(lesson.teach_type.isEmpty());
    QVERIFY(lesson.pk_team.team_id.isEmpty());
    QVERIFY(lesson.json.isEmpty());
    QVERIFY(!lesson.has_data);
    // Video data starts marked empty while the live data checked below starts not empty, so the
    // two flags begin opposite.
    QVERIFY(lesson.video_data.empty);
    QCOMPARE(lesson.video_data.video_count, 0);
    QVERIFY(lesson.video_data.videos.isEmpty());
    // A fresh record already owns a live data object, and its contest team id starts at -1 rather
    // than 0.
    QVERIFY(lesson.live_data != nullptr);
    QVERIFY(!lesson.live_data->empty);
    QCOMPARE(lesson.live_data->team_pk.student_team_id, -1);
    QVERIFY(lesson.live_data->play_urls.isEmpty());
}

void TestLessonInfoEnt::readsFullReply()
{
    QLessonInfoEnt lesson;
    const QJsonObject reply = jsonObject(kFullReply);
    lesson.AnalyzeJosnToEntity(reply);

    QCOMPARE(lesson.status_code, 200);
    QCOMPARE(lesson.message, QStringLiteral("成功"));
    QVERIFY(lesson.has_data);
    // The whole reply is kept in json, and both sides are compared in compact form so the
    // literal's spacing plays no part.
    QCOMPARE(compact(lesson.json), compact(reply));
    QCOMPARE(lesson.course_id, QStringLiteral("c1"));
    QCOMPARE(lesson.lesson_id, QStringLiteral("l1"));
    QCOMPARE(lesson.course_name, QStringLiteral("数学"));
    // Text numbers become ints here: course_type "2" reads as 2 and teach_mode "3" as 3, while
    // course_mode arrives as the JSON number 1.
    QCOMPARE(lesson.course_type, 2);
    QCOMPARE(lesson.course_mode, 1);
    QCOMPARE(lesson.teach_mode, 3);
    QCOMPARE(lesson.lesson_name, QStringLiteral("第一课"));
    QCOMPARE(lesson.lesson_major_teacher_info.teacher_name, QStringLiteral("王老师"));
    QCOMPARE(lesson.lesson_assistant_teacher_info.teacher_id, QStringLiteral("t2"));
    QCOMPARE(lesson.video_data.video_count, 1);
    QCOMPARE(lesson.video_data.videos.at(0)->video_id, QStringLiteral("v1"));
    QCOMPARE(lesson.video_data.major_teacher, QStringLiteral("5"));
    QCOMPARE(lesson.lesson_video_status, 3);
    QCOMPARE(lesson.student_lesson_token, QStringLiteral("slt-1"));
    // The reply's token lands both in the record's own field and in the same-named QBaseEntity
    // field, which only the cast reaches.
    QCOMPARE(static_cast<QBaseEntity &>(lesson).student_lesson_token, QStringLiteral("slt-1"));
    QCOMPARE(lesson.next_lesson_id, QStringLiteral("l2"));
    QCOMPARE(lesson.lesson_asset.integral_num, QStringLiteral("10"));
    QCOMPARE(lesson.lesson_asset.coin_num, QStringLiteral("20"));
    QCOMPARE(lesson.log_address, QStringLiteral("addr"));
    QCOMPARE(lesson.log_token, QStringLiteral("lt"));
    QCOMPARE(lesson.has_assistant_teacher, QStringLiteral("0"));
    QCOMPARE(lesson.subject_name, QStringLiteral("sub"));
    QCOMPARE(lesson.pk_team.team_id, QStringLiteral("7"));
    QVERIFY(!lesson.live_data->empty);
    QCOMPARE(lesson.live_data->is_shut_up, QStringLiteral("1"));
    QCOMPARE(lesson.live_data->teacher_type, 2);
    // Key 1 of play_urls holds the flv list, so the reply's single flv address gives a list of
    // size 1.
    QCOMPARE(lesson.live_data->play_urls.value(1).size(), 1);
}

void TestLessonInfoEnt::emptyDataAfterFullReply()
{
    QLessonInfoEnt lesson;
    // Kept so the test can show that a reread reuses this live data object instead of replacing
    // it.
    QLiveData *const liveData = lesson.live_data;
    lesson.AnalyzeJosnToEntity(jsonObject(kFullReply));
    // This reply gives status_code as text and an empty data object, which still counts as data.
    lesson.AnalyzeJosnToEntity(jsonObject(R"({"status_code":"200","message":"ok","data":{}})"));

    QCOMPARE(lesson.status_code, 200);
    QVERIFY(lesson.has_data);
    for (const QString &text : {lesson.course_id, lesson.lesson_id, lesson.course_name, lesson.lesson_name,
                                lesson.lesson_introduction, lesson.student_lesson_token, lesson.next_lesson_id,
                                lesson.log_address, lesson.log_token, lesson.category_name, lesson.subject_name})
        QVERIFY2(text.isEmpty(), qPrintable(text));
    QCOMPARE(lesson.course_type, 0);
    QCOMPARE(lesson.course_mode, 0);
    QCOMPARE(lesson.teach_mode, 0);
    QCOMPARE(lesson.lesson_video_status, 0);
    // A missing has_assistant_teacher reads as "1", not as empty and not as the earlier "0".
    QCOMPARE(lesson.has_assistant_teacher, QStringLiteral("1"));
    QVERIFY(lesson.pk_team.team_id.isEmpty());
    // An empty teacher object leaves the teacher as it was.
    QCOMPARE(lesson.lesson_major_teacher_info.teacher_name, QStringLiteral("王老师"));
    // Without a lesson_asset the points and coins stay.
    QCOMPARE(lesson.lesson_asset.integral_num, QStringLiteral("10"));
    QCOMPARE(lesson.lesson_asset.coin_num, QStringLiteral("20"));
    // The asset's stored json is cleared even though its two values are kept.
    QVERIFY(lesson.lesson_asset.json.isEmpty());
    // Without video_data the record holds no videos.
    QVERIFY(lesson.video_data.empty);
    QCOMPARE(lesson.video_data.video_count, 0);
    QVERIFY(lesson.video_data.videos.isEmpty());
    // The live data is the same object, marked empty with its texts emptied;
    // numbers and stream addresses stay.
    QCOMPARE(lesson.live_data, liveData);
    QVERIFY(liveData->empty);
    QVERIFY(liveData->is_shut_up.isEmpty());
    QVERIFY(liveData->flower_num.isEmpty());
    QVERIFY(liveData->teaching_stage.isEmpty());
    QCOMPARE(liveData->teacher_type, 2);
    QCOMPARE(liveData->play_urls.value(1).size(), 1);
}

void TestLessonInfoEnt::otherStatusChangesOnlyHead_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // A 401 whose data is a valid object shows that the object is not read once the status is not
    // 200.
    QTest::newRow("401") << QByteArray(R"({"status_code":401,"message":"请重新登录","data":{"course_id":"x","course_mode":2}})")
                         << 401 << QStringLiteral("请重新登录");
    QTest::newRow("500 as text") << QByteArray(R"({"status_code":"500","message":"err","data":{"lesson_id":"x"}})")
                                 << 500 << QStringLiteral("err");
    // Here data is a plain string rather than an object.
    QTest::newRow("request layer failure") << QByteArray(R"({"status_code":400,"message":"失败","data":"网络异常"})")
                                           << 400 << QStringLiteral("失败");
}

void TestLessonInfoEnt::otherStatusChangesOnlyHead()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, message);

    QLessonInfoEnt lesson;
    lesson.AnalyzeJosnToEntity(jsonObject(kFullReply));
    lesson.course_mode = 1;
    // Snapshots of the written JSON and the stored reply, taken so the next read can be shown to
    // leave both untouched.
    const QByteArray before = compact(lesson.ToJson());
    const QByteArray jsonBefore = compact(lesson.json);

    // A status other than 200 updates only status_code and message; json, ToJson output, pk_team
    // and has_data all stay as the full reply left them.
    lesson.AnalyzeJosnToEntity(jsonObject(reply));
    QCOMPARE(lesson.status_code, status);
    QCOMPARE(lesson.message, message);
    QVERIFY(lesson.has_data);
    QCOMPARE(compact(lesson.json), jsonBefore);
    QCOMPARE(compact(lesson.ToJson()), before);
    QCOMPARE(lesson.pk_team.team_id, QStringLiteral("7"));
}

void TestLessonInfoEnt::dataNotAnObject()
{
    QLessonInfoEnt lesson;
    lesson.AnalyzeJosnToEntity(jsonObject(kFullReply));
    // Both an array and a missing data set has_data false but keep every field from the full
    // reply, while message still follows each reply.
    for (const char *reply : {R"({"status_code":200,"message":"a","data":[1]})", R"({"status_code":200,"message":"b"})"}) {
        lesson.AnalyzeJosnToEntity(jsonObject(reply));
        QCOMPARE(lesson.status_code, 200);
        QVERIFY(!lesson.has_data);
        QCOMPARE(lesson.course_id, QStringLiteral("c1"));
        QCOMPARE(lesson.video_data.video_count, 1);
    }
    // The message from the second and last reply remains.
    QCOMPARE(lesson.message, QStringLiteral("b"));
}

void TestLessonInfoEnt::lessonVideoStatus_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("string") << QByteArray("\"3\"") << 3;
    // Only a numeric string converts, so the JSON number 3 reads as 0, just like a word or null.
    QTest::newRow("number") << QByteArray("3") << 0;
    QTest::newRow("word") << QByteArray("\"x\"") << 0;
    QTest::newRow("null") << QByteArray("null") << 0;
}

void TestLessonInfoEnt::lessonVideoStatus()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    QLessonInfoEnt lesson;
    // The row's raw JSON text is spliced in as the value of lesson_video_status.
    lesson.AnalyzeJosnToEntity(jsonObject(R"({"status_code":200,"data":{"lesson_video_status":)" + value + "}}"));
    QCOMPARE(lesson.lesson_video_status, expected);
}

void TestLessonInfoEnt::queries()
{
    using Items = QList<QPair<QString, QString>>;
    QLessonInfoEnt lesson;
    // Item order is fixed: device_type comes first and only in the lesson-info query, then
    // lesson_id, student_course_id and student_lesson_token, each present even when empty.
    QCOMPARE(lesson.ToLessonInfoQuery().queryItems(),
             (Items{{"device_type", "desktop"}, {"lesson_id", ""}, {"student_course_id", ""}, {"student_lesson_token", ""}}));
    QCOMPARE(lesson.ToLessonQuery().queryItems(),
             (Items{{"lesson_id", ""}, {"student_course_id", ""}, {"student_lesson_token", ""}}));

    // The queries send the record's own token, not the head's.
    lesson.lesson_id = QStringLiteral("11");
    lesson.student_course_id = QStringLiteral("22");
    lesson.student_lesson_token = QStringLiteral("own");
    static_cast<QBaseEntity &>(lesson).student_lesson_token = QStringLiteral("head");
    QCOMPARE(lesson.ToLessonInfoQuery().queryItems(),
             (Items{{"device_type", "desktop"}, {"lesson_id", "11"}, {"student_course_id", "22"}, {"student_lesson_token", "own"}}));
    QCOMPARE(lesson.ToLessonQuery().queryItems(),
             (Items{{"lesson_id", "11"}, {"student_course_id", "22"}, {"student_lesson_token", "own"}}));

    // A value from a page never adds items of its own.
    lesson.lesson_id = QStringLiteral("1&student_lesson_token=x");
    // Full encoding escapes the ampersand inside lesson_id. Parsing the query back therefore
    // yields one student_lesson_token, the record's own.
    const QUrlQuery parsed(lesson.ToLessonQuery().query(QUrl::FullyEncoded));
    QCOMPARE(parsed.allQueryItemValues(QStringLiteral("student_lesson_token")), QStringList{"own"});
}

void TestLessonInfoEnt::toJsonByCourseMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("live");

    // Course modes 0 to 4; only mode 1 is expected to write live data.
    QTest::newRow("none") << 0 << false;
    QTest::newRow("live") << 1 << true;
    QTest::newRow("recorded") << 2 << false;
    QTest::newRow("replay") << 3 << false;
    QTest::newRow("public course") << 4 << false;
}

void TestLessonInfoEnt::toJsonByCourseMode()
{
    QFETCH(int, mode);
    QFETCH(bool, live);

    QLessonInfoEnt lesson;
    lesson.AnalyzeJosnToEntity(jsonObject(kFullReply));
    lesson.course_mode = mode;
    const QJsonObject result = lesson.ToJson();
    // ToJson wraps everything under a single data key.
    QCOMPARE(result.keys(), QStringList{"data"});
    const QJsonObject data = result.value("data").toObject();

    // course_mode is written back as text, so mode 2 becomes "2".
    QCOMPARE(data.value("course_mode"), QJsonValue(QString::number(mode)));
    // Mode 1 writes a live_data object and a null video_data. Every other mode does the reverse
    // and writes video_data as an empty object rather than null.
    if (live) {
        QVERIFY(data.value("live_data").isObject());
        QVERIFY(data.value("video_data").isNull());
        const QJsonObject liveData = data.value("live_data").toObject();
        QCOMPARE(liveData.value("is_shut_up").toString(), QStringLiteral("1"));
        // Stream addresses are not written back into the live part.
        QVERIFY(liveData.value("play_info").isNull());
    } else {
        QVERIFY(data.value("live_data").isNull());
        QCOMPARE(data.value("video_data"), QJsonValue(QJsonObject()));
    }
}

void TestLessonInfoEnt::toJsonTypesAndOmittedMembers()
{
    QLessonInfoEnt lesson;
    lesson.AnalyzeJosnToEntity(jsonObject(kFullReply));
    lesson.student_course_id = QStringLiteral("sc");
    lesson.teach_type = QStringLiteral("2");
    const QJsonObject data = lesson.ToJson().value("data").toObject();

    // Numbers that were read from text are written back as text, so course_type 2 becomes "2".
    QCOMPARE(data.value("course_type"), QJsonValue(QStringLiteral("2")));
    QCOMPARE(data.value("teach_mode"), QJsonValue(QStringLiteral("3")));
    QCOMPARE(data.value("lesson_video_status"), QJsonValue(QStringLiteral("3")));
    QCOMPARE(data.value("student_lesson_token"), QJsonValue(QStringLiteral("slt-1")));
    // collect_log_info is rebuilt from the flat log_address and log_token fields.
    QCOMPARE(compact(data.value("collect_log_info")), QByteArray(R"({"log_address":"addr","log_token":"lt"})"));
    QCOMPARE(compact(data.value("lesson_asset")), QByteArray(R"({"coin_num":"20","integral_num":"10"})"));
    QCOMPARE(data.value("lesson_major_teacher_info").toObject().value("teacher_name").toString(), QStringLiteral("王老师"));
    QCOMPARE(data.value("has_assistant_teacher"), QJsonValue(QStringLiteral("0")));
    // These members and the status head are never written, even when set, as student_course_id and
    // teach_type are just above.
    for (const char *key : {"status_code", "message", "student_course_id", "teach_type", "subject_name", "pk_team",
                            "has_data", "json"})
        QVERIFY2(!data.contains(QLatin1String(key)), key);
}

void TestLessonInfoEnt::courseTypeName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    // Types 2, 3 and 4 have their own names, while 0, 1 and the unlisted 7 share one name.
    QTest::newRow("0") << 0 << QStringLiteral("同步课");
    QTest::newRow("1") << 1 << QStringLiteral("同步课");
    QTest::newRow("2") << 2 << QStringLiteral("专题课");
    QTest::newRow("3") << 3 << QStringLiteral("公开课");
    QTest::newRow("4") << 4 << QStringLiteral("云课");
    QTest::newRow("7") << 7 << QStringLiteral("同步课");
}

void TestLessonInfoEnt::courseTypeName()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QLessonInfoEnt lesson;
    lesson.course_type = type;
    QCOMPARE(lesson.getCourseTypeName(), name);
}

void TestLessonInfoEnt::videoDataCopySurvivesReread()
{
    QLessonInfoEnt lesson;
    lesson.AnalyzeJosnToEntity(jsonObject(kFullReply));
    // The copy holds the very same video element as the record, not a duplicate of it.
    const QVideoData copy = lesson.getVideoData();
    QCOMPARE(copy.videos.size(), 1);
    QCOMPARE(copy.videos.at(0), lesson.video_data.videos.at(0));

    // The reread gives the record two videos, while the copy keeps a count of 1 and an element
    // still reading v1 and major_first. Rereading therefore leaves elements held by a copy
    // readable and unchanged.
    lesson.AnalyzeJosnToEntity(jsonObject(
        R"({"status_code":200,"data":{"video_data":{"play_info":[{"video_id":"n1"},{"video_id":"n2"}]}}})"));
    QCOMPARE(lesson.video_data.video_count, 2);
    QCOMPARE(copy.video_count, 1);
    QCOMPARE(copy.videos.size(), 1);
    QCOMPARE(copy.videos.at(0)->video_id, QStringLiteral("v1"));
    QCOMPARE(copy.videos.at(0)->teaching_stage, QStringLiteral("major_first"));
}

// Runs the tests with a core application only, so no GUI is needed.
QTEST_GUILESS_MAIN(TestLessonInfoEnt)
