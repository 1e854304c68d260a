#include <QtTest>

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include "classroom/qeffectanswerdlg.h"
#include "classroom/questionframe.h"
#include "classroomfixture.h"
#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "testsupport.h"

using namespace kavolo::test;
using zorv::QuestionFrame;

namespace {

QByteArray httpGet(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

// The pupil's road through a live answer sheet, against the school server
// program: the sheet shows as the lesson view shows it, the pupil clicks an
// option and "确定" with the mouse, the answer reaches the server, the effect
// plays to its end and the card shows the points of the reply.
class TestAnswerRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pupilAnswersLiveSheet();

private:
    QProcess m_server;
    quint16 m_port = 0;
};

void TestAnswerRoad::initTestCase()
{
    // The shipped effect files, where the client finds them beside the program.
    const QDir shipped(QDir(binDir()).filePath("Effects"));
    QDir().mkpath(classroom::effectsDir());
    for (const QString &name : QStringList{"Congratulations.gif", "regret.gif", "countdown.wav", "wrong_answer.wav",
                                "get_award.wav"}) {
        const QString target = QDir(classroom::effectsDir()).filePath(name);
        QFile::remove(target);
        QVERIFY2(QFile::copy(shipped.filePath(name), target), qPrintable(name));
    }

    const QString scenario = QDir::current().filePath("answer-road-scenario.json");
    const QJsonArray routes{QJsonObject{
        {"method", "POST"},
        {"path", "/api/live/answerSheet"},
        {"body", QJsonObject{{"status_code", 200}, {"message", "ok"}, {"data", QJsonObject{{"integral_num", "3"}}}}}}};
    QVERIFY(writeFile(scenario, QJsonDocument(routes).toJson()));
    const QString conf = QDir::current().filePath("conf.json");
    m_port = startSchoolServer(m_server, {"--scenario", scenario, "--write-conf", conf});
    QVERIFY(m_port != 0);

    zorv::ServerContext *context = zorv::ServerContext::instance();
    context->m_confJson = QJsonDocument::fromJson(readFile(conf)).object();
    QVERIFY(!context->m_confJson.value("AnswerSheet").toString().isEmpty());
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = "road-token";
    context->m_lessonInfo->lesson_id = "321";
    context->m_lessonInfo->student_course_id = "sc9";
    context->m_lessonInfo->student_lesson_token = "lt9";
    context->m_lessonInfo->course_mode = 1;
    context->m_effectsDir = classroom::effectsDir();
}

void TestAnswerRoad::cleanupTestCase()
{
    m_server.terminate();
    m_server.waitForFinished(5000);
}

void TestAnswerRoad::pupilAnswersLiveSheet()
{
    // As the lesson view builds it.
    auto *sheet = new QuestionFrame;
    QPointer<QuestionFrame> guard(sheet);
    sheet->setFixedSize(379, 398);
    sheet->setWindowFlags(sheet->windowFlags() | Qt::WindowStaysOnTopHint);
    sheet->sendQuestionMsg(classroom::sheetMessage(1, 30, {"A", "B", "C"}, {"A"}, {}, "77"));
    sheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QCOMPARE(sheet->size(), QSize(379, 398));

    QPushButton *optionA = sheet->findChild<QPushButton *>("selectionA");
    QPushButton *submit = sheet->findChild<QPushButton *>("answerPushBtn");
    QTest::mouseClick(optionA, Qt::LeftButton, {}, optionA->rect().center());
    QVERIFY(optionA->property("push").toBool());
    QVERIFY(submit->isEnabled());

    // The answer goes out and the reply's effect may already run while the
    // test asks the server; the watch notes it whenever it shows.
    QPointer<zorv::QEffectAnswerDlg> effect;
    bool effectShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *modal = qobject_cast<zorv::QEffectAnswerDlg *>(QApplication::activeModalWidget())) {
            effect = modal;
            effectShown = effectShown || modal->isVisible();
        }
    });
    watch.start(10);
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());

    QJsonArray posted;
    QTRY_VERIFY_WITH_TIMEOUT(
        (posted = QJsonDocument::fromJson(httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/__requests?path=/api/live/answerSheet")
                                                          .arg(m_port)))).array())
                .size() == 1,
        10000);
    const QJsonObject request = posted.first().toObject();
    QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
    const QJsonObject body = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
    QCOMPARE(body, QJsonObject({{"lesson_id", "321"},
                                {"answer_sheet_id", "77"},
                                {"student_course_id", "sc9"},
                                {"answer", "[\"A\"]"},
                                {"student_lesson_token", "lt9"}}));

    // The effect plays, then ends by itself; the card shows the reply's points.
    QTRY_VERIFY_WITH_TIMEOUT(effectShown, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(effect.isNull(), 15000);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!guard.isNull());
    QCOMPARE(sheet->findChild<QLabel *>("countLabel")->text(), QStringLiteral("3"));
    QCOMPARE(sheet->findChild<QLabel *>("label_6")->text(), QStringLiteral("回答正确，获得"));
    QVERIFY(sheet->isVisible());
    QVERIFY(saveScreenshot(sheet, "answer-road-result"));
    delete sheet;
}

QTEST_MAIN(TestAnswerRoad)
#include "tst_answerroad.moc"
