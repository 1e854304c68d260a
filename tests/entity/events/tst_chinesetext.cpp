/*
 * Checks that each entity reader taking a reply as text keeps Chinese characters intact while the
 * locale codec is Latin-1. The data function builds one row per reader, pairing an Overload tag
 * with JSON text whose text fields hold kChinese. The test function switches on that tag, runs the
 * matching reader, collects the fields it should have filled and compares each with kChinese.
 * initTestCase must run first so that the locale codec is already Latin-1 when any reader runs.
 */
#include "entity2testutil.h"

#include "entity/qanswerdata.h"
#include "entity/qeffecteventdata.h"
#include "entity/qh5eventdata.h"
#include "entity/qlessontesteventdata.h"
#include "entity/qredpacketeventdata.h"
#include "entity/qspecialeffects.h"
#include "entity/qtimelinedata.h"

#include <QTextCodec>
#include <QtTest>

using namespace zorv;

namespace {

// Tags each data row so textOverloads knows which entity to build and which reader method to call;
// it is stored as an int because the test column is typed int.
enum Overload {
    TimeLine,
    AnswerSheet,
    AnswerSheetData,
    RedPacket,
    H5Event,
    LessonTest,
    EffectEvent,
    EffectResources,
};

// The expected value of every field read back; it mixes non-Latin-1 punctuation with ideographs,
// so a reader that drops or mangles any of them fails the comparison.
const QString kChinese = QStringLiteral("王老师：同学们好，请作答！");

} // namespace

// Room messages and replies carry Chinese text; every overload that takes
// text must read it whatever the process's locale codec says.
class TestChineseText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textOverloads_data();
    void textOverloads();
};

void TestChineseText::initTestCase()
{
    initLogging();
    // A Latin-1 locale codec would turn every Chinese character into '?' if a
    // reader converted through the local 8-bit encoding.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
}

void TestChineseText::textOverloads_data()
{
    QTest::addColumn<int>("overload");
    QTest::addColumn<QString>("text");

    // %1 fills the message and %2 is pasted in raw as the data value, so arg can insert JSON text
    // such as [] or an object without quotes.
    const QString reply = QStringLiteral(R"({"status_code":200,"message":"%1","data":%2})");
    const QString item = QStringLiteral(R"({"teacher_name":"%1"})").arg(kChinese);

    // In this row the Chinese text sits in the envelope's message, because message is the only
    // field read back for the time line.
    QTest::newRow("time line") << int(TimeLine) << reply.arg(kChinese, "[]");
    QTest::newRow("answer sheet") << int(AnswerSheet)
        << reply.arg("ok", QStringLiteral(R"({"question_title":"%1","options":[{"value":"%1"}]})").arg(kChinese));
    // AnalyzeData is given the bare data object with no envelope, unlike the AnswerSheet row,
    // which goes through the full reply.
    QTest::newRow("answer sheet data") << int(AnswerSheetData)
        << QStringLiteral(R"({"question_title":"%1","options":[{"value":"%1"}]})").arg(kChinese);
    QTest::newRow("red packet") << int(RedPacket) << reply.arg("ok", item);
    QTest::newRow("H5 courseware") << int(H5Event)
        << reply.arg("ok", QStringLiteral(R"({"courseware_list":{"courseware_name":"%1"}})").arg(kChinese));
    QTest::newRow("lesson test") << int(LessonTest)
        << reply.arg("ok", QStringLiteral(R"({"exercise":{"name":"%1"}})").arg(kChinese));
    QTest::newRow("effect event") << int(EffectEvent)
        << reply.arg("ok", QStringLiteral(R"({"uuid":"praise","name":"%1"})").arg(kChinese));
    QTest::newRow("effect resources") << int(EffectResources)
        << reply.arg("ok", QStringLiteral(R"([{"uuid":"praise","description":"%1"}])").arg(kChinese));
}

void TestChineseText::textOverloads()
{
    QFETCH(int, overload);
    QFETCH(QString, text);

    QStringList read;
    switch (overload) {
    case TimeLine: {
        QTimeLineData r;
        r.AnalyzeJosnToEntity(text);
        read << r.message;
        break;
    }
    case AnswerSheet: {
        QAnswerData r;
        r.AnalyzeJosnToEntity(text);
        read << r.question_title << r.options.value(0).value;
        break;
    }
    case AnswerSheetData: {
        QAnswerData r;
        r.AnalyzeData(text);
        read << r.question_title << r.options.value(0).value;
        break;
    }
    case RedPacket: {
        QRedPacketEventData r;
        r.AnalyzeJosnToEntity(text);
        read << r.teacher_name;
        break;
    }
    case H5Event: {
        QH5EventData r;
        r.AnalyzeJosnToEntity(text);
        read << r.courseware_list.courseware_name;
        break;
    }
    case LessonTest: {
        QLessonTestEventData r;
        r.AnalyzeJosnToEntity(text);
        read << r.exercise.name;
        break;
    }
    case EffectEvent: {
        QEffectEventData r;
        r.AnalyzeJosnToEntity(text);
        read << r.data.name;
        break;
    }
    case EffectResources: {
        QSpecialEffects r;
        r.AnalyzeJosnToEntity(text);
        read << r.data.value(0).description;
        break;
    }
    }
    // Guards against a tag with no case: read would stay empty and the loop below would compare
    // nothing and pass.
    QVERIFY(!read.isEmpty());
    for (const QString &value : qAsConst(read))
        QCOMPARE(value, kChinese);
}

QTEST_GUILESS_MAIN(TestChineseText)
#include "tst_chinesetext.moc"
