/*
 * Drives the primary-class answer sheet through the local school server. A case builds the sheet
 * from a question message, clicks options and the submit button, and the answer-sheet reply then
 * decides what the result panel shows. A question left to time out posts an empty answer and hands
 * over to a statistics panel with one bar per option; after that the sheet closes itself. Each
 * case starts from fresh routes and context. Cleanup deletes the sheet and any leftover toast
 * windows and checks that no sound was played. The statistics panel is also tested alone, by
 * filling its answer data and building its bars directly.
 */
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "classroom/qanswerresultstatistics.h"
#include "classroom/questionframepri.h"
#include "classroomfixture.h"
#include "common/notedialog.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "soundspy.h"
#include "timersdue.h"

using namespace kavolo::test;
using zorv::QAnswerResultStatistics;
using zorv::QuestionFramePri;

namespace {

// The route the sheet posts its answer to; cases replace its default reply to steer the result
// that is shown.
const QString kReplayPath = QStringLiteral("/api/record/answerSheet");
const QString kGreen = QStringLiteral("rgba(55,202,104,1)");
const QString kGrey = QStringLiteral("rgba(173,175,180,1)");

// Each row holds the option value, the percent and the is-answer flag, all as strings, the form
// the reply carries them in; every row needs three entries.
QJsonArray percents(const QList<QStringList> &rows)
{
    QJsonArray list;
    for (const QStringList &row : rows)
        list.append(QJsonObject{{"option_value", row.at(0)}, {"percent", row.at(1)}, {"is_answer", row.at(2)}});
    return list;
}

// Builds a 200 reply with the points, the already-answered flag ("1" in answeredBefore) and the
// per-option percentages the statistics panel draws.
QJsonObject replayReply(const QString &points, const QString &answered, const QJsonArray &options = {})
{
    return QJsonObject{{"status_code", 200},
                       {"data", QJsonObject{{"integral_num", points},
                                            {"is_answered", answered},
                                            {"answer_option_percent", options}}}};
}

QLabel *label(QWidget *parent, const QString &name)
{
    return parent->findChild<QLabel *>(name);
}

QPushButton *button(QWidget *parent, const QString &name)
{
    return parent->findChild<QPushButton *>(name);
}

// Gives the statistics panel the answer data a reply would give it, by serialising a reply with no
// points and not-answered and running it through the entity's own parser.
zorv::QRePlayAnswer answerWith(const QJsonArray &options)
{
    zorv::QRePlayAnswer answer;
    answer.AnalyzeJosnToEntity(QJsonDocument(replayReply("0", "0", options)).toJson());
    return answer;
}

} // namespace

// The primary-class answer sheet and the statistics bars it shows after a
// question that ran out without a choice.
class TestQuestionFramePri : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatCountdown_data();
    void formatCountdown();

    void statisticsBars();
    void statisticsOddPercentages_data();
    void statisticsOddPercentages();
    void statisticsCloseThemselvesAndTheSheet();

    void countdownInSubmitButton();
    void rightAnswerClosesAfterResult();
    void timedOutShowsStatisticsThenCloses();
    void answeredBefore();
    void trueFalseIcons_data();
    void trueFalseIcons();
    void deletedDuringTimers_data();
    void deletedDuringTimers();
    void failedReplyShowsToast();

private:
    // tickMs is how often the countdown steps; the 60 s default keeps it from stepping during a
    // case.
    QuestionFramePri *makeSheet(const QString &message, int tickMs = 60000);
    void submit(QuestionFramePri *sheet, const QStringList &letters);

    SchoolServer m_server;
    // Records every sound played; cleanup requires it to stay empty.
    std::unique_ptr<SoundSpy> m_spy;
    // Held as a QPointer so that cleanup's delete does nothing once a case has already deleted the
    // sheet itself.
    QPointer<QuestionFramePri> m_sheet;
};

void TestQuestionFramePri::initTestCase()
{
    QVERIFY(m_server.listen());
    m_spy = std::make_unique<SoundSpy>();
}

void TestQuestionFramePri::init()
{
    // Routes are reset and reinstalled before each case so that a reply set by one case never
    // answers the next.
    m_server.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    classroom::setUpContext(m_server, 3);
    m_spy->clear();
}

void TestQuestionFramePri::cleanup()
{
    delete m_sheet;
    // Toasts are top-level windows of their own, not children of the sheet, so deleting the sheet
    // leaves them behind.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<zorv::NoteDialog *>(widget))
            delete widget;
    }
    // The primary-class sheet never plays a sound.
    QCOMPARE(m_spy->plays().size(), 0);
}

QuestionFramePri *TestQuestionFramePri::makeSheet(const QString &message, int tickMs)
{
    m_sheet = new QuestionFramePri;
    m_sheet->setCountdownIntervalMs(tickMs);
    // The result and statistics display times are shortened to 300 and 400 ms so the automatic
    // closes happen within the QTRY waits.
    m_sheet->setResultShowMs(300);
    m_sheet->setStatisticsShowMs(400);
    m_sheet->sendQuestionMsg(message);
    m_sheet->show();
    return m_sheet;
}

void TestQuestionFramePri::submit(QuestionFramePri *sheet, const QStringList &letters)
{
    for (const QString &letter : letters)
        QTest::mouseClick(button(sheet, "selection" + letter), Qt::LeftButton);
    QTest::mouseClick(button(sheet, "answerPushBtn"), Qt::LeftButton);
}

void TestQuestionFramePri::formatCountdown_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("30 s") << qint64(30000) << "00:30";
    QTest::newRow("5 s") << qint64(5000) << "00:05";
    QTest::newRow("10 min") << qint64(600000) << "10:00";
    // Minutes are not capped: 6000000 ms is 100 minutes and shows as 100:00.
    QTest::newRow("100 min") << qint64(6000000) << "100:00";
    // Partial seconds are dropped, not rounded: 59999 ms shows as 00:59, and a negative time shows
    // as zero.
    QTest::newRow("part of a second") << qint64(59999) << "00:59";
    QTest::newRow("negative") << qint64(-1) << "00:00";
}

void TestQuestionFramePri::formatCountdown()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(zorv::formatCountdown(ms), text);
}

void TestQuestionFramePri::statisticsBars()
{
    QWidget host;
    auto *panel = new QAnswerResultStatistics(&host);
    // Only B has is_answer "1", so only the second bar is expected green and the others grey.
    panel->m_answerInfo = answerWith(percents({{"A", "50", "0"}, {"B", "30", "1"}, {"C", "20", "0"}}));
    panel->buildBars();
    auto *layout = panel->findChild<QWidget *>("widget_result")->findChild<QVBoxLayout *>("verticalLayout");
    QVERIFY(layout);
    // The layout holds a header widget named "widget" first and then one group per option in reply
    // order, so three options give four items.
    QCOMPARE(layout->count(), 4);
    QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("widget"));
    const QStringList names{"A", "B", "C"};
    const QList<int> values{50, 30, 20};
    for (int i = 0; i < 3; ++i) {
        QWidget *group = layout->itemAt(i + 1)->widget();
        QCOMPARE(group->objectName(), "widget" + names.at(i));
        QCOMPARE(label(group, "label")->text(), names.at(i));
        // The percent string is shown with a "%" suffix and is also the bar's value, while the
        // bar's own text stays hidden.
        QCOMPARE(label(group, "label_2")->text(), QString::number(values.at(i)) + "%");
        auto *bar = group->findChild<QProgressBar *>("progressBar");
        QCOMPARE(bar->value(), values.at(i));
        QVERIFY(!bar->isTextVisible());
        QVERIFY(bar->styleSheet().contains(i == 1 ? kGreen : kGrey));
    }
}

void TestQuestionFramePri::statisticsOddPercentages_data()
{
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("isAnswer");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("colour");
    // A progress bar whose value was never set sits below its minimum, so "empty" means the
    // percent did not set it; "0" and "x" both leave it unset, yet the label still shows the raw
    // string, e.g. "x%".
    QTest::newRow("zero") << "0" << "1" << true << kGreen;
    QTest::newRow("not a number") << "x" << "0" << true << kGrey;
    // The answer flag must be the string "1"; "true" does not count, so that bar is grey.
    QTest::newRow("true is not 1") << "40" << "true" << false << kGrey;
}

void TestQuestionFramePri::statisticsOddPercentages()
{
    QFETCH(QString, percent);
    QFETCH(QString, isAnswer);
    QFETCH(bool, empty);
    QFETCH(QString, colour);
    QWidget host;
    auto *panel = new QAnswerResultStatistics(&host);
    panel->m_answerInfo = answerWith(percents({{"A", percent, isAnswer}}));
    panel->buildBars();
    auto *bar = panel->findChild<QProgressBar *>("progressBar");
    QVERIFY(bar);
    QCOMPARE(bar->value() < bar->minimum(), empty);
    QCOMPARE(label(panel, "label_2")->text(), percent + "%");
    QVERIFY(bar->styleSheet().contains(colour));
}

void TestQuestionFramePri::statisticsCloseThemselvesAndTheSheet()
{
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A"}, {"A"}));
    // Parented to the sheet, and the sheet's SigClose is expected to follow the panel's; no answer
    // data is given.
    auto *panel = new QAnswerResultStatistics(sheet);
    panel->buildBars(); // an empty list builds nothing
    QVERIFY(!panel->findChild<QProgressBar *>());
    // The close timer is a child of the panel, so it goes away with the panel.
    QCOMPARE(panel->m_closeTimer->parent(), panel);
    panel->show();
    QSignalSpy panelClosed(panel, &QAnswerResultStatistics::SigClose);
    QSignalSpy sheetClosed(sheet, &QuestionFramePri::SigClose);
    QElapsedTimer clock;
    clock.start();
    // Started directly at 300 ms; the check after it accepts 250 ms to allow for timer slack.
    panel->m_closeTimer->start(300);
    QTRY_VERIFY(!sheet->isVisible());
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY(!panel->isVisible());
    QCOMPARE(panelClosed.count(), 1);
    QCOMPARE(sheetClosed.count(), 1);
    QVERIFY(!panel->m_closeTimer->isActive());
    // A close timer left running would have fired a second time by now.
    QVERIFY(runTimersDueWithin(400));
    QCOMPARE(sheetClosed.count(), 1);
}

void TestQuestionFramePri::countdownInSubmitButton()
{
    // A 150 ms tick brings one countdown step quickly. The 30 s limit shows as 00:30 before any
    // step, and submit stays disabled until an option is chosen.
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}), 150);
    QPushButton *submitButton = button(sheet, "answerPushBtn");
    QCOMPARE(submitButton->text(), QStringLiteral("00:30 提交"));
    QVERIFY(!submitButton->isEnabled());
    QTRY_COMPARE(submitButton->text(), QStringLiteral("00:29 提交"));
    // Counting down sends nothing; the answer is only posted on submit or when time runs out.
    QCOMPARE(m_server.requests(kReplayPath).size(), 0);
}

void TestQuestionFramePri::rightAnswerClosesAfterResult()
{
    // The reply gives 6 points and marks the question as not answered before, so the 6 appears in
    // resultLabel.
    m_server.setRoute(SchoolRoute::json(kReplayPath, replayReply("6", "0")));
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(2, 30, {"A", "B", "C"}, {"A", "C"}));
    QSignalSpy closed(sheet, &QuestionFramePri::SigClose);
    submit(sheet, {"A", "C"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("widget_Res")->isHidden());
    QCOMPARE(m_server.requests(kReplayPath).first().bodyJson().value("answer").toString(),
             QStringLiteral("[\"A\",\"C\"]"));
    QCOMPARE(label(sheet, "label_MyRes")->text(), QStringLiteral("我的选择:A、C"));
    QCOMPARE(label(sheet, "label_RgithRes")->text(), QStringLiteral("正确答案:A、C"));
    QCOMPARE(label(sheet, "resultLabel")->text(), QStringLiteral("6"));
    QWidget *panel = sheet->findChild<QWidget *>("mainWidget");
    QVERIFY(!panel->isHidden());
    // A submitted answer uses getPri.png as the panel artwork, while a timed-out one uses
    // getNullPri.png.
    QVERIFY(panel->styleSheet().contains("getPri.png"));
    QVERIFY(sheet->findChild<QWidget *>("buttonWidget")->isHidden());
    QVERIFY(label(sheet, "answeredLabel")->isHidden());
    QCOMPARE(closed.count(), 0);
    // The close follows the 300 ms result time; a submitted answer never builds the statistics
    // panel.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!sheet->isVisible());
    QVERIFY(!sheet->findChild<QAnswerResultStatistics *>());
}

void TestQuestionFramePri::timedOutShowsStatisticsThenCloses()
{
    m_server.setRoute(SchoolRoute::json(
        kReplayPath, replayReply("0", "0", percents({{"A", "70", "1"}, {"B", "30", "0"}}))));
    // A one-second limit stepped every 50 ms runs out almost at once, so no click is made.
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(1, 1, {"A", "B"}, {"A"}), 50);
    QSignalSpy closed(sheet, &QuestionFramePri::SigClose);
    QTRY_VERIFY(!sheet->findChild<QWidget *>("widget_Res")->isHidden());
    // Running out posts an empty answer array.
    QCOMPARE(m_server.requests(kReplayPath).first().bodyJson().value("answer").toString(), QStringLiteral("[]"));
    QCOMPARE(label(sheet, "label_MyRes")->text(), QStringLiteral("回答超时"));
    QVERIFY(sheet->findChild<QWidget *>("mainWidget")->styleSheet().contains("getNullPri.png"));
    QTRY_VERIFY(sheet->findChild<QAnswerResultStatistics *>());
    auto *statistics = sheet->findChild<QAnswerResultStatistics *>();
    QVERIFY(statistics->isVisible());
    // The statistics panel takes the result widget's place, which is hidden again, and shows one
    // bar per option in the reply.
    QVERIFY(sheet->findChild<QWidget *>("widget_Res")->isHidden());
    QCOMPARE(statistics->findChildren<QProgressBar *>().size(), 2);
    QCOMPARE(closed.count(), 0);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!sheet->isVisible());
    // The result and statistics timers, were either left running, would have fired again by now.
    QVERIFY(runTimersDueWithin(500));
    QCOMPARE(closed.count(), 1);
}

void TestQuestionFramePri::answeredBefore()
{
    // With is_answered "1" the reply's 6 points are not shown: the sheet shows 0 and the same text
    // as a timed-out answer, and the answered label is visible.
    m_server.setRoute(SchoolRoute::json(kReplayPath, replayReply("6", "1")));
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    submit(sheet, {"A"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("widget_Res")->isHidden());
    QCOMPARE(label(sheet, "answeredLabel")->text(), QStringLiteral("本题已做答"));
    QVERIFY(!label(sheet, "answeredLabel")->isHidden());
    QCOMPARE(label(sheet, "resultLabel")->text(), QStringLiteral("0"));
    QCOMPARE(label(sheet, "label_MyRes")->text(), QStringLiteral("回答超时"));
}

void TestQuestionFramePri::trueFalseIcons_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QStringList>("shown");
    // The icons show values, not correctness. The unsuffixed pair shows the chosen value and the
    // "1" pair shows the right value. Example: choosing A (value "1") when "0" is right shows
    // btn_Right_img and btn_Wrong_img1.
    QTest::newRow("first chosen, first right") << "A" << "1" << QStringList{"btn_Right_img", "btn_Right_img1"};
    QTest::newRow("first chosen, second right") << "A" << "0" << QStringList{"btn_Right_img", "btn_Wrong_img1"};
    QTest::newRow("second chosen, second right") << "B" << "0" << QStringList{"btn_Wrong_img", "btn_Wrong_img1"};
}

void TestQuestionFramePri::trueFalseIcons()
{
    QFETCH(QString, click);
    QFETCH(QString, right);
    QFETCH(QStringList, shown);
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(3, 30, {"1", "0"}, {right}, {"对", "错"}));
    QCOMPARE(button(sheet, "selectionA")->text(), QStringLiteral("对"));
    // A true/false option button has a fixed size of 136 by 56.
    QCOMPARE(button(sheet, "selectionA")->size(), QSize(136, 56));
    QCOMPARE(button(sheet, "selectionB")->text(), QStringLiteral("错"));
    QVERIFY(!button(sheet, "selectionA")->icon().isNull());
    submit(sheet, {click});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("widget_Res")->isHidden());
    // The posted answer is the option's value, not its letter.
    QCOMPARE(m_server.requests(kReplayPath).first().bodyJson().value("answer").toString(),
             click == "A" ? QStringLiteral("[\"1\"]") : QStringLiteral("[\"0\"]"));
    for (const QString &name : QStringList{"btn_Right_img", "btn_Wrong_img", "btn_Right_img1", "btn_Wrong_img1"})
        QCOMPARE(!button(sheet, name)->isHidden(), shown.contains(name));
    // The text labels keep only their prefixes, since the icons carry the choices.
    QCOMPARE(label(sheet, "label_MyRes")->text(), QStringLiteral("我的选择:"));
    QCOMPARE(label(sheet, "label_RgithRes")->text(), QStringLiteral("正确答案:"));
}

void TestQuestionFramePri::deletedDuringTimers_data()
{
    QTest::addColumn<bool>("timeOut");
    QTest::newRow("during the result") << false;
    QTest::newRow("during the statistics") << true;
}

void TestQuestionFramePri::deletedDuringTimers()
{
    QFETCH(bool, timeOut);
    // One option at 10 percent; it is only drawn when the question times out and the statistics
    // panel is built.
    m_server.setRoute(SchoolRoute::json(kReplayPath, replayReply("0", "0", percents({{"A", "10", "1"}}))));
    // timeOut picks a one-second limit that runs out by itself; otherwise the 30 s limit stands
    // and A is submitted by a click.
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(1, timeOut ? 1 : 30, {"A", "B"}, {"A"}), 50);
    if (!timeOut)
        submit(sheet, {"A"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("widget_Res")->isHidden());
    if (timeOut)
        QTRY_VERIFY(sheet->findChild<QAnswerResultStatistics *>());
    // Deleted through the QPointer while the result or statistics timer is still pending, which
    // sets m_sheet to null before cleanup runs.
    delete m_sheet;
    // Every timer the sheet had started (result 300 ms, statistics 400 ms) has fallen due by now.
    QVERIFY(runTimersDueWithin(700));
    QVERIFY(m_sheet.isNull());
}

void TestQuestionFramePri::failedReplyShowsToast()
{
    // Status 500 with a body that would otherwise give 6 points.
    m_server.setRoute(SchoolRoute::json(kReplayPath, replayReply("6", "0"), 500));
    QuestionFramePri *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    submit(sheet, {"A"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("widget_Res")->isHidden());
    // A failed request leaves the score at 0 instead of the body's points.
    QCOMPARE(label(sheet, "resultLabel")->text(), QStringLiteral("0"));
    bool toast = false;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *note = qobject_cast<zorv::NoteDialog *>(widget);
        // The toast is found among top-level windows as a visible NoteDialog whose label has the
        // expected text.
        if (note && note->isVisible() && note->findChild<QLabel *>()->text() == QStringLiteral("网络异常"))
            toast = true;
    }
    QVERIFY(toast);
}

QTEST_MAIN(TestQuestionFramePri)
#include "tst_questionframepri.moc"
