/*
 * Tests the viewing-record entities: the heartbeat, finish and evaluation request bodies and their
 * replies, the snapshot record, the teacher record, and QVideoData with its ordered QPlayInfo
 * entries. Helpers build a play_info reply from a list of teaching stages, naming the videos v1,
 * v2 and so on in input order. They read the parsed ids back joined by commas, so each ordering
 * row is a single string compare. Many tests set "old" values first to show which replies leave a
 * field alone.
 */
#include "tst_viewingrecords.h"

#include "entitytestjson.h"

#include "entity/qheartbeat.h"
#include "entity/qlessoninfoent.h"
#include "entity/qteacherinfo.h"
#include "entity/qvideodata.h"

#include <QtTest>

using namespace zorv;

namespace {

// For stages {"a","b"} this builds v1 with stage a and v2 with stage b. It also adds flower_num
// with major_teacher "3", which videoOrder checks.
QByteArray videosWithStages(const QStringList &stages)
{
    QJsonArray playInfo;
    for (int i = 0; i < stages.size(); ++i)
        playInfo.append(QJsonObject{{"video_id", QStringLiteral("v%1").arg(i + 1)}, {"teaching_stage", stages.at(i)}});
    return compact(QJsonObject{{"play_info", playInfo}, {"flower_num", QJsonObject{{"major_teacher", "3"}}}});
}

// Entries are held through pointers. An entry with no id adds an empty part, as in "b,a,".
QString videoIds(const QVideoData &data)
{
    QStringList ids;
    for (const auto &video : data.videos)
        ids << video->video_id;
    return ids.join(QLatin1Char(','));
}

} // namespace

void TestViewingRecords::heartbeatBody()
{
    QHeartbeat beat;
    beat.lesson_id = QStringLiteral("123");
    beat.student_lesson_token = QStringLiteral("456");
    beat.student_course_id = QStringLiteral("789");
    beat.batch_id = 1700000000;
    beat.video_second = 754;
    const QJsonObject body = beat.ToJson();

    // The body has six keys: four text values and two numbers. teaching_stage_type is never set
    // here and is written as an empty string.
    QCOMPARE(body.size(), 6);
    for (const char *key : {"lesson_id", "student_lesson_token", "student_course_id", "teaching_stage_type"})
        QVERIFY2(body.value(QLatin1String(key)).isString(), key);
    QCOMPARE(body.value("lesson_id"), QJsonValue(QStringLiteral("123")));
    QCOMPARE(body.value("student_lesson_token"), QJsonValue(QStringLiteral("456")));
    QCOMPARE(body.value("student_course_id"), QJsonValue(QStringLiteral("789")));
    QCOMPARE(body.value("teaching_stage_type"), QJsonValue(QString()));
    QVERIFY(body.value("batch_id").isDouble());
    QVERIFY(body.value("video_second").isDouble());
    QCOMPARE(body.value("batch_id").toInt(), 1700000000);
    QCOMPARE(body.value("video_second").toInt(), 754);

    // Both taken from the same time value: equal numbers.
    beat.video_second = beat.batch_id;
    const QJsonObject same = beat.ToJson();
    QCOMPARE(same.value("batch_id"), same.value("video_second"));
    QCOMPARE(same.value("video_second").toInt(), 1700000000);
}

void TestViewingRecords::finishReportAndEvaluationQuery()
{
    // QFinishWatch has its own student_course_id beside the one in QBaseEntity. The expected body
    // uses its own course, writes the base lesson_id 123 as the text "123", and takes the token
    // from the base.
    QFinishWatch finish;
    finish.QBaseEntity::lesson_id = 123;
    finish.QBaseEntity::student_lesson_token = QStringLiteral("tok");
    finish.QBaseEntity::student_course_id = QStringLiteral("head-course");
    finish.student_course_id = QStringLiteral("own-course");
    QCOMPARE(compact(finish.ToJson()), QByteArray(R"({"lesson_id":"123","student_course_id":"own-course","student_lesson_token":"tok"})"));

    // For QCommentShow the token comes from the entity's own field and the course from the base.
    // lesson_id stays a JSON number.
    QCommentShow comment;
    comment.lesson_id = 123;
    comment.student_lesson_token = QStringLiteral("own-tok");
    comment.QBaseEntity::student_lesson_token = QStringLiteral("head-tok");
    comment.QBaseEntity::student_course_id = QStringLiteral("head-course");
    QCOMPARE(compact(comment.ToJson()), QByteArray(R"({"lesson_id":123,"student_course_id":"head-course","student_lesson_token":"own-tok"})"));

    // The same request as a lesson frame sends it for its lesson.
    QLessonInfoEnt lesson;
    lesson.lesson_id = QStringLiteral("123");
    lesson.student_lesson_token = QStringLiteral("lesson-tok");
    lesson.student_course_id = QStringLiteral("course-5");
    // ForLesson takes the lesson's text id "123" and writes it as the number 123.
    QCOMPARE(compact(QCommentShow::ForLesson(lesson)),
             QByteArray(R"({"lesson_id":123,"student_course_id":"course-5","student_lesson_token":"lesson-tok"})"));
}

void TestViewingRecords::finishReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("next");

    QTest::newRow("next lesson") << QString(R"({"status_code":200,"message":"完成","data":{"next_lesson_id":"88"}})").toUtf8()
                                 << 200 << QStringLiteral("完成") << "88";
    // A data object is present but its numeric next_lesson_id is not text, so the field is
    // overwritten with an empty string rather than kept.
    QTest::newRow("next as number") << QByteArray(R"({"status_code":200,"data":{"next_lesson_id":88}})") << 200 << "" << "";
    QTest::newRow("no data keeps next") << QByteArray(R"({"status_code":500,"message":"e"})") << 500 << "e" << "old";
    // A data value that is a string, not an object, leaves next_lesson_id at "old".
    QTest::newRow("request layer failure") << QString(R"({"status_code":400,"message":"失败","data":"网络异常"})").toUtf8()
                                           << 400 << QStringLiteral("失败") << "old";
    // This overload takes raw bytes. An array or empty body reads as an empty object, so the
    // status becomes 0 and next is kept.
    QTest::newRow("not an object") << QByteArray("[]") << 0 << "" << "old";
    QTest::newRow("empty body") << QByteArray() << 0 << "" << "old";
}

void TestViewingRecords::finishReply()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, next);

    QFinishWatch finish;
    finish.next_lesson_id = QStringLiteral("old");
    finish.AnalyzeJosnToEntity(body);
    QCOMPARE(finish.status_code, status);
    QCOMPARE(finish.message, message);
    QCOMPARE(finish.next_lesson_id, next);
}

void TestViewingRecords::evaluationReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("isShow");

    QTest::newRow("show") << QByteArray(R"({"status_code":200,"data":{"is_show":"1"}})") << 200 << "1";
    QTest::newRow("status text") << QByteArray(R"({"status_code":"200","data":{"is_show":"0"}})") << 200 << "0";
    // A non-200 status leaves is_show unread even though the data holds an answer.
    QTest::newRow("500 keeps the answer") << QByteArray(R"({"status_code":500,"data":{"is_show":"1"}})") << 500 << "old";
    // The numeric is_show 1 is not text, so it overwrites the field with an empty string.
    QTest::newRow("number is not text") << QByteArray(R"({"status_code":200,"data":{"is_show":1}})") << 200 << "";
    QTest::newRow("data not an object") << QByteArray(R"({"status_code":200,"data":"1"})") << 200 << "old";
    QTest::newRow("empty reply") << QByteArray("{}") << 0 << "old";
}

void TestViewingRecords::evaluationReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, isShow);

    QCommentShow comment;
    comment.is_show = QStringLiteral("old");
    comment.AnalyzeJosnToEntity(jsonObject(reply));
    QCOMPARE(comment.status_code, status);
    QCOMPARE(comment.is_show, isShow);
}

void TestViewingRecords::snapshot()
{
    QScreenshotData shot;
    shot.file_url = QStringLiteral("old");
    // This reply has status 400 and an empty data object; it must keep the old file_url while json
    // stores the whole reply.
    const QJsonObject emptyData = jsonObject(R"({"status_code":400,"message":"失败","data":{}})");
    shot.AnalyzeJosnToEntity(emptyData);
    QCOMPARE(shot.status_code, 400);
    QCOMPARE(shot.file_url, QStringLiteral("old"));
    QCOMPARE(shot.json, emptyData);

    shot.AnalyzeJosnToEntity(jsonObject(R"({"status_code":200,"message":"成功","data":{"file_url":" https://127.0.0.1/a.png "}})"));
    // The URL is stored as received, with its spaces untrimmed.
    QCOMPARE(shot.file_url, QStringLiteral(" https://127.0.0.1/a.png "));

    // An empty object replaces json but leaves the status from the previous reply, 200, in place.
    shot.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(shot.json.isEmpty());
    QCOMPARE(shot.status_code, 200);

    shot.oper = QStringLiteral("screenshot");
    shot.succeed = true;
    shot.time = Q_INT64_C(1700000000123);
    // The result body carries exactly these four keys; time stays a 64-bit number.
    QCOMPARE(compact(shot.ToResultJson()),
             QByteArray(R"({"file_url":" https://127.0.0.1/a.png ","oper":"screenshot","succeed":true,"time":1700000000123})"));

    shot.lesson_id = 42;
    shot.locPath = QStringLiteral("/tmp/s.png");
    shot.student_course_id = QStringLiteral("c");
    shot.student_lesson_token = QStringLiteral("t");
    // lesson_id 42 is written as the text "42" beside locPath and the two ids.
    QCOMPARE(compact(shot.ToJson()),
             QByteArray(R"({"lesson_id":"42","locPath":"/tmp/s.png","student_course_id":"c","student_lesson_token":"t"})"));
}

void TestViewingRecords::videoOrder_data()
{
    QTest::addColumn<QStringList>("stages");
    QTest::addColumn<QString>("order");

    // Stages rank major_first, then assistant_first, then assistant_second, and unknown stages
    // come after all of them. In "three mixed", second(v1), major(v2), first(v3) comes out as
    // v2,v3,v1.
    QTest::newRow("one") << QStringList{"assistant_second"} << "v1";
    QTest::newRow("two swapped") << QStringList{"assistant_first", "major_first"} << "v2,v1";
    QTest::newRow("two equal keep order") << QStringList{"major_first", "major_first"} << "v1,v2";
    QTest::newRow("three reversed") << QStringList{"assistant_second", "assistant_first", "major_first"} << "v3,v2,v1";
    QTest::newRow("three mixed") << QStringList{"assistant_second", "major_first", "assistant_first"} << "v2,v3,v1";
    QTest::newRow("three sorted") << QStringList{"major_first", "assistant_first", "assistant_second"} << "v1,v2,v3";
    // With ranks 1,1,0 the expected order is v3,v2,v1, so the two equal entries end up reversed
    // here, unlike the two-element row above.
    QTest::newRow("ranks 1,1,0") << QStringList{"assistant_first", "assistant_first", "major_first"} << "v3,v2,v1";
    QTest::newRow("unknown stage goes last") << QStringList{"extra", "major_first"} << "v2,v1";
    // Only the first three entries are kept and ordered; v4 and v5 are dropped.
    QTest::newRow("five capped at three")
        << QStringList{"assistant_second", "assistant_first", "major_first", "major_first", "major_first"} << "v3,v2,v1";
}

void TestViewingRecords::videoOrder()
{
    QFETCH(QStringList, stages);
    QFETCH(QString, order);

    QVideoData data;
    data.AnalyzeJosnToEntity(jsonObject(videosWithStages(stages)));
    QVERIFY(!data.empty);
    // video_count is capped at three, for example five stages give 3.
    QCOMPARE(data.video_count, qMin(stages.size(), 3));
    QCOMPARE(data.videos.size(), data.video_count);
    QCOMPARE(videoIds(data), order);
    QCOMPARE(data.major_teacher, QStringLiteral("3"));
}

void TestViewingRecords::videoDataShapes()
{
    QVideoData data;
    // A new QVideoData starts out empty.
    QVERIFY(data.empty);
    data.AnalyzeJosnToEntity(jsonObject(R"({"play_info":[{"video_id":"a"}],"flower_num":{"major_teacher":"5","assistant_teacher":"6"}})"));
    QCOMPARE(data.assistant_teacher, QStringLiteral("6"));

    // An empty play_info array marks the record empty and keeps the flowers.
    data.AnalyzeJosnToEntity(jsonObject(R"({"play_info":[],"flower_num":{"major_teacher":"9"}})"));
    QVERIFY(data.empty);
    QCOMPARE(data.video_count, 0);
    QVERIFY(data.videos.isEmpty());
    // The flower counts from the earlier read stay at "5", so an empty play_info returns before
    // flower_num is read.
    QCOMPARE(data.major_teacher, QStringLiteral("5"));

    // Without play_info: no videos, but not empty; flowers are read.
    data.AnalyzeJosnToEntity(jsonObject(R"({"flower_num":{"major_teacher":7,"assistant_teacher":"8"}})"));
    QVERIFY(!data.empty);
    QCOMPARE(data.video_count, 0);
    // The numeric major_teacher 7 fails the text rule and clears the field.
    QVERIFY(data.major_teacher.isEmpty());
    QCOMPARE(data.assistant_teacher, QStringLiteral("8"));

    // An empty object marks the record empty again.
    data.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(data.empty);
    QCOMPARE(data.video_count, 0);
}

void TestViewingRecords::videoEntry()
{
    QVideoData data;
    data.AnalyzeJosnToEntity(jsonObject(R"({"play_info":[
        {"video_id":"a","duration":"60","last_watch_second":"5","last_watch_timestamp":"99","teaching_stage":"assistant_first",
         "teaching_stage_btn":"btn","play_url":{"m3u8":[{"play_url":"h1","definition":"sd"},{"play_url":"h2"}],"flv":"x"}},
        {"video_id":"b","teaching_stage":"major_first"},
        7]})"));
    // The count includes the non-object element 7.
    QCOMPARE(data.video_count, 3);

    // The non-object element reads as an empty entry, ranked after the known stages.
    QCOMPARE(videoIds(data), QStringLiteral("b,a,"));
    const QPlayInfo &withUrls = *data.videos.at(1);
    QVERIFY(!withUrls.empty);
    QCOMPARE(withUrls.duration, QStringLiteral("60"));
    QCOMPARE(withUrls.last_watch_second, QStringLiteral("5"));
    QCOMPARE(withUrls.last_watch_timestamp, QStringLiteral("99"));
    QCOMPARE(withUrls.teaching_stage_btn, QStringLiteral("btn"));
    QCOMPARE(withUrls.stage_rank, int(QPlayInfo::RankAssistantFirst));
    // Only the m3u8 protocol is stored; the flv value, a plain string, adds no key.
    QCOMPARE(withUrls.play_urls.keys(), QList<int>{PlayProtocolM3u8});
    QCOMPARE(withUrls.play_urls.value(PlayProtocolM3u8).size(), 2);
    QCOMPARE(withUrls.play_urls.value(PlayProtocolM3u8).at(0).play_url, QStringLiteral("h1"));
    QCOMPARE(withUrls.play_urls.value(PlayProtocolM3u8).at(0).definition, QStringLiteral("sd"));
    QCOMPARE(withUrls.play_urls.value(PlayProtocolM3u8).at(1).play_url, QStringLiteral("h2"));

    // A video without play_url still reads its texts and rank, and ends empty.
    const QPlayInfo &withoutUrls = *data.videos.at(0);
    QCOMPARE(withoutUrls.video_id, QStringLiteral("b"));
    QCOMPARE(withoutUrls.stage_rank, int(QPlayInfo::RankMajorFirst));
    QVERIFY(withoutUrls.play_urls.isEmpty());
    // An entry with no play URLs is marked empty even though its id and stage were read.
    QVERIFY(withoutUrls.empty);

    QVERIFY(data.videos.at(2)->empty);
}

void TestViewingRecords::copyKeepsEntriesAfterReread()
{
    QVideoData data;
    data.AnalyzeJosnToEntity(jsonObject(videosWithStages({"assistant_first", "major_first"})));
    // The copy and the assigned record must keep their own entries. The reread and clearVideos
    // below replace the original's videos while the held records still read v2,v1.
    QVideoData copy = data;
    QVideoData assigned;
    assigned = data;

    data.AnalyzeJosnToEntity(jsonObject(R"({"play_info":[{"video_id":"new","teaching_stage":"major_first"}]})"));
    QCOMPARE(videoIds(data), QStringLiteral("new"));
    for (const QVideoData *held : {&copy, &assigned}) {
        QCOMPARE(held->video_count, 2);
        QCOMPARE(videoIds(*held), QStringLiteral("v2,v1"));
        QCOMPARE(held->videos.at(1)->teaching_stage, QStringLiteral("assistant_first"));
    }

    // Emptying the original leaves the copies alone too.
    data.clearVideos();
    QVERIFY(data.videos.isEmpty());
    QCOMPARE(videoIds(copy), QStringLiteral("v2,v1"));
}

void TestViewingRecords::teacher()
{
    QTeacherInfo teacher;
    // teacher_avatar is the number 5, which fails the text rule and leaves the avatar empty.
    teacher.AnalyzeJosnToEntity(jsonObject(R"({"teacher_id":"1","teacher_name":"张老师","teacher_avatar":5})"));
    QCOMPARE(teacher.teacher_name, QStringLiteral("张老师"));
    QVERIFY(teacher.teacher_avatar.isEmpty());
    // An empty object changes nothing, so the id and name from the first read remain.
    teacher.AnalyzeJosnToEntity(QJsonObject());
    QCOMPARE(teacher.teacher_id, QStringLiteral("1"));
    // ToJson writes all three keys as text, including the empty avatar.
    QCOMPARE(compact(teacher.ToJson()), QString(R"({"teacher_avatar":"","teacher_id":"1","teacher_name":"张老师"})").toUtf8());
}

QTEST_GUILESS_MAIN(TestViewingRecords)
