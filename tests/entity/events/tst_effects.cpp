/*
 * Tests how the effect entities read and write replies. QEffectInfo holds one effect's fields,
 * QEffectEventData is an event reply wrapping one effect, and QSpecialEffects is a reply listing
 * effect resources. Each test builds JSON with entity2test::object or a raw string, feeds it to
 * AnalyzeJosnToEntity, then checks the fields and the kept json copy. Some tests also check the
 * lines logged since a recorded log offset. Several tests call the reader twice on one entity to
 * pin down what a later, emptier or malformed reply leaves in place.
 */
#include "entity2testutil.h"

#include "entity/qeffecteventdata.h"
#include "entity/qeffectinfo.h"
#include "entity/qspecialeffects.h"

#include <QtTest>

using namespace zorv;
using entity2test::object;

namespace {

// Flattens each resource into one uuid|description|gif_url|audio_url|duration string, so a whole
// list compares in one QCOMPARE. An empty field shows as nothing between two bars: praise with
// duration "2" and nothing else gives praise||||2.
QStringList describe(const QVector<QEffectResource> &resources)
{
    QStringList out;
    for (const QEffectResource &r : resources)
        out << QStringList{r.uuid, r.description, r.gif_url, r.audio_url, r.duration}.join(QLatin1Char('|'));
    return out;
}

// Sets every field QEffectInfo reads. duration and type are numeric text and teacher_type is a
// JSON number, so both forms are exercised.
const char kFullEffect[] = R"({"uuid":"praise","gif_url":"fx/praise.gif","audio_url":"fx/praise.mp3","duration":"3",
    "name":"点赞","msg_current_timestamp":"1600000000","student_name":"小明","student_user_id":"s1","svga_url":"fx/p.svga",
    "teacher_type":2,"teacher_user_id":"t1","type":"1","description":"表扬","team_id":"7","team_name":"红队","effect_id":"e9"})";

} // namespace

class TestEffects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initLogging(); }

    void effectNumbers_data();
    void effectNumbers();
    void effectEvent();
    void effectEventWithoutData_data();
    void effectEventWithoutData();
    void effectEventToJson();
    void resourcesDataObjectThenArray();
    void resourcesFromText();
};

void TestEffects::effectNumbers_data()
{
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expectedDuration");
    QTest::addColumn<QString>("expectedName");
    // Row values are raw JSON fragments spliced in unquoted, so their own quotes decide whether
    // the key holds JSON text or a number.
    QTest::newRow("numeric text") << "\"3\"" << "\"送花\"" << 3 << "送花";
    QTest::newRow("number") << "3" << "\"送花\"" << 3 << "送花";
    // The types are swapped here: non-numeric text for duration reads as 0, and a number for name
    // reads as empty, so each key accepts only its own forms.
    QTest::newRow("text") << "\"abc\"" << "12" << 0 << "";
}

void TestEffects::effectNumbers()
{
    QFETCH(QString, duration);
    QFETCH(QString, name);
    QEffectInfo effect;
    effect.AnalyzeJosnToEntity(object(QStringLiteral(R"({"duration":%1,"name":%2,"type":"2"})").arg(duration, name)));
    QTEST(effect.duration, "expectedDuration");
    QTEST(effect.name, "expectedName");
    // In every row type arrives as the text "2" and is expected as the int 2.
    QCOMPARE(effect.type, 2);
}

void TestEffects::effectEvent()
{
    QJsonObject reply = object(R"({"status_code":200,"message":"ok"})");
    reply.insert("data", object(kFullEffect));
    QEffectEventData event;
    event.AnalyzeJosnToEntity(reply);
    QCOMPARE(event.status_code, 200);
    QVERIFY(event.has_data);
    QCOMPARE(event.data.uuid, QStringLiteral("praise"));
    QCOMPARE(event.data.duration, 3);
    QCOMPARE(event.data.teacher_type, 2);
    QCOMPARE(event.data.team_name, QStringLiteral("红队"));
    // The event keeps two exact json copies: the data object on data and the whole reply on the
    // event.
    QCOMPARE(event.data.json, object(kFullEffect));
    QCOMPARE(event.json, reply);
}

void TestEffects::effectEventWithoutData_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("keptObject"); // the earlier reply is still the kept object
    QTest::newRow("empty data") << R"({"status_code":200,"message":"ok","data":{}})" << 200 << false;
    QTest::newRow("no data") << R"({"status_code":500,"message":"x"})" << 500 << false;
    // Text that is not JSON leaves status_code at the earlier 200 yet still replaces the kept
    // object; only the empty text in the next row keeps it.
    QTest::newRow("not json") << "Error" << 200 << false;
    QTest::newRow("empty text") << "" << 200 << true;
}

void TestEffects::effectEventWithoutData()
{
    QFETCH(QString, text);
    QFETCH(bool, keptObject);
    QJsonObject first = object(R"({"status_code":200,"message":"ok"})");
    first.insert("data", object(kFullEffect));
    QEffectEventData event;
    event.AnalyzeJosnToEntity(first);
    event.AnalyzeJosnToEntity(text);
    QTEST(event.status_code, "status");
    // has_data follows only the latest reply, whatever the earlier reply left in data.
    QVERIFY(!event.has_data);
    QCOMPARE(event.data.uuid, QStringLiteral("praise")); // the effect stays
    QCOMPARE(event.json == first, keptObject);
}

void TestEffects::effectEventToJson()
{
    QJsonObject reply = object(R"({"status_code":200})");
    reply.insert("data", object(kFullEffect));
    QEffectEventData event;
    event.AnalyzeJosnToEntity(reply);

    const QJsonObject written = event.ToJson();
    // Only these fields are written, with duration and type as numbers although they were read
    // from text. The teacher fields, effect_id and msg_current_timestamp are left out.
    QCOMPARE(written, object(R"({"uuid":"praise","description":"表扬","name":"点赞","gif_url":"fx/praise.gif",
        "audio_url":"fx/praise.mp3","svga_url":"fx/p.svga","student_name":"小明","student_user_id":"s1",
        "team_id":"7","team_name":"红队","duration":3,"type":1})"));
    QVERIFY(written.value("duration").isDouble());
    QVERIFY(written.value("type").isDouble());

    // Through the writer and the reader again, the unwritten fields come back empty.
    QEffectInfo again;
    again.AnalyzeJosnToEntity(written);
    QCOMPARE(again.student_name, QStringLiteral("小明"));
    QCOMPARE(again.duration, 3);
    QCOMPARE(again.teacher_user_id, QString());
    QCOMPARE(again.effect_id, QString());
    QCOMPARE(again.msg_current_timestamp, QString());
    QCOMPARE(again.teacher_type, 0);
}

void TestEffects::resourcesDataObjectThenArray()
{
    QSpecialEffects effects;
    // A fresh entity starts with parse_failed false.
    QVERIFY(!effects.parse_failed);
    effects.AnalyzeJosnToEntity(object(R"({"status_code":200,"data":[{"uuid":"praise","duration":"2"}]})"));
    QCOMPARE(effects.data.size(), 1);

    effects.AnalyzeJosnToEntity(object(R"({"status_code":200,"data":{"uuid":"x"}})"));
    // data given as an object instead of an array sets parse_failed, while the earlier list is
    // still there.
    QVERIFY(effects.parse_failed);
    QCOMPARE(describe(effects.data), QStringList{"praise||||2"}); // the list is kept

    effects.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(effects.parse_failed); // only a non-empty reply changes the flag

    // In this mixed array the non-object item 1 becomes an empty resource instead of being
    // dropped. Duration 4, sent as a number, reads as empty text, so the list holds two entries.
    effects.AnalyzeJosnToEntity(object(R"({"status_code":200,"data":[
        {"uuid":"send_flower","description":"送花","gif_url":"f.gif","audio_url":"f.mp3","duration":4}, 1]})"));
    QVERIFY(!effects.parse_failed);
    QCOMPARE(describe(effects.data), (QStringList{"send_flower|送花|f.gif|f.mp3|", "||||"}));
}

void TestEffects::resourcesFromText()
{
    // One line, so that the logged text is one log line.
    const QString reply = QStringLiteral(R"({"status_code":200,"message":"成功","data":[)"
        R"({"uuid":"praise","gif_url":"p.gif","audio_url":"p.mp3","duration":"2","description":"表扬"},)"
        R"({"uuid":"send_flower","gif_url":"f.gif","audio_url":"f.mp3","duration":"3","description":"送花"}]})");
    // Records the log size so that only lines written by this reader call are searched below.
    const qint64 offset = entity2test::logSize();
    QSpecialEffects effects;
    effects.AnalyzeJosnToEntity(reply);
    QCOMPARE(effects.status_code, 200);
    QCOMPARE(effects.message, QStringLiteral("成功"));
    QVERIFY(!effects.parse_failed);
    QCOMPARE(describe(effects.data), (QStringList{"praise|表扬|p.gif|p.mp3|2", "send_flower|送花|f.gif|f.mp3|3"}));

    const QStringList items = entity2test::loggedItems(entity2test::logLinesSince(offset),
                                                       "zorv::QSpecialEffects::AnalyzeJosnToEntity");
    // The text reader is expected to log two items: first the raw text as given, then the parsed
    // object in compact form after an OBJECTVALUE prefix.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0], reply);
    QCOMPARE(items[1], QStringLiteral(" OBJECTVALUE: QJsonObject:") + entity2test::compact(object(reply)));

    // An empty text is logged and changes nothing.
    effects.AnalyzeJosnToEntity(QString());
    QCOMPARE(effects.data.size(), 2);
    QCOMPARE(effects.json, object(reply));
}

QTEST_GUILESS_MAIN(TestEffects)
#include "tst_effects.moc"
