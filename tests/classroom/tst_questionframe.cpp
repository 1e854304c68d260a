/*
 * Drives the answer sheet against a local school server that records each request it gets. Before
 * every case, init resets the server to its default routes, points the context at it and clears
 * the sound spy. Each case then builds a fresh sheet with makeSheet, clicks options through QTest
 * and checks the recorded requests, labels, buttons, sounds, toasts and answer effects. The sheet
 * is held in a QPointer so that cleanup can delete it even when a case has already done so.
 * Data-driven cases pair a *_data table with QFETCH in the test of the same name.
 */
#include <QtTest>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "classroom/qeffectanswerdlg.h"
#include "classroom/questionframe.h"
#include "classroomfixture.h"
#include "common/notedialog.h"
#include "context/servercontext.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "soundspy.h"
#include "testsupport.h"
#include "timersdue.h"

using namespace kavolo::test;
using zorv::QuestionFrame;

namespace {

// Answers are posted here for play types 1 and 2; play type 3 posts to kReplayPath instead, as the
// submission and replies tables expect.
const QString kLivePath = QStringLiteral("/api/live/answerSheet");
const QString kReplayPath = QStringLiteral("/api/record/answerSheet");
// A chosen option's style sheet holds this colour exactly when its "push" property is true;
// choosing checks both for each of A to D.
const QString kChosenColour = QStringLiteral("rgba(220,245,239,1)");

// Looks a button up by object name. Callers use the result without a null check, so the name must
// match a child of the sheet.
QPushButton *button(QWidget *sheet, const QString &name)
{
    return sheet->findChild<QPushButton *>(name);
}

QLabel *label(QWidget *sheet, const QString &name)
{
    return sheet->findChild<QLabel *>(name);
}

// An option that never got the "push" property reads as false here.
bool pushed(QWidget *sheet, const QString &name)
{
    return button(sheet, name)->property("push").toBool();
}

// Builds a server reply whose data.integral_num carries the points. is_answered is added only when
// a defined, non-null value is given: reply("5") has no is_answered, while reply("4", "0") has
// one.
QJsonObject reply(const QJsonValue &points, const QJsonValue &answered = QJsonValue())
{
    QJsonObject data{{QStringLiteral("integral_num"), points}};
    if (!answered.isUndefined() && !answered.isNull())
        data.insert(QStringLiteral("is_answered"), answered);
    return QJsonObject{{QStringLiteral("status_code"), 200}, {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

// Notes every answer effect that runs modally while it lives.
class EffectWatch : public QObject
{
public:
    // The effect is shown modally, so the code that shows it does not go on until it closes. A 5
    // ms timer keeps firing inside the modal's event loop and so sees the effect while it is up.
    EffectWatch()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *effect = qobject_cast<zorv::QEffectAnswerDlg *>(QApplication::activeModalWidget());
            // A poll sees the same effect many times. Each instance is noted once, by pointer, and
            // its points label is read when it is first seen. The stored pointers are only
            // compared, never used.
            if (effect && !m_seen.contains(effect)) {
                m_seen.append(effect);
                m_points.append(effect->label_num->text());
            }
        });
        m_poll.start(5);
    }
    int count() const { return m_seen.size(); }
    QStringList points() const { return m_points; }

private:
    QTimer m_poll;
    QList<QObject *> m_seen;
    QStringList m_points;
};

// Skips hidden NoteDialogs and returns the first visible one, or null if none is visible.
zorv::NoteDialog *visibleToast()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *toast = qobject_cast<zorv::NoteDialog *>(widget);
        if (toast && toast->isVisible())
            return toast;
    }
    return nullptr;
}

} // namespace

// The answer sheet against the local school server: choosing, the request,
// the countdown, the verdicts, the replies and the answer effect.
class TestQuestionFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void choosing_data();
    void choosing();
    void trueFalseShowsNamesSendsValues();
    void submission_data();
    void submission();
    void countdownRunsDownAndSubmits();
    void shortOrMissingTimeSubmitsAfterOneTick_data();
    void shortOrMissingTimeSubmitsAfterOneTick();
    void noCountdownSoundOnceSubmitted();
    void verdicts_data();
    void verdicts();
    void longAnswerRowWidensColumn_data();
    void longAnswerRowWidensColumn();
    void replies_data();
    void replies();
    void failedSubmission_data();
    void failedSubmission();
    void deletedDuringEffect();
    void closeButtonEmitsSigClose();

private:
    // The default one-minute tick keeps the countdown from ticking during a case; countdown cases
    // pass a short interval instead.
    QuestionFrame *makeSheet(const QString &message, int tickMs = 60000);
    void submitChoosing(QuestionFrame *sheet, const QStringList &letters);

    // Listens once for the whole run; init only resets its routes and recorded requests.
    SchoolServer m_server;
    std::unique_ptr<SoundSpy> m_spy;
    // cleanup deletes the sheet through this pointer. After deletedDuringEffect has already
    // deleted it, the pointer is null and the delete does nothing.
    QPointer<QuestionFrame> m_sheet;
};

void TestQuestionFrame::initTestCase()
{
    QVERIFY(classroom::makeEffectFiles(4));
    QVERIFY(m_server.listen());
    m_spy = std::make_unique<SoundSpy>();
}

void TestQuestionFrame::init()
{
    // Resetting and then re-adding the default routes drops any route a case replaced with
    // setRoute, such as a verdict or failure reply, before the next case runs.
    m_server.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    classroom::setUpContext(m_server, 1);
    m_spy->clear();
}

void TestQuestionFrame::cleanup()
{
    delete m_sheet;
    // Toasts close themselves after three seconds; no need to wait for that here.
    while (zorv::NoteDialog *toast = visibleToast())
        delete toast;
}

QuestionFrame *TestQuestionFrame::makeSheet(const QString &message, int tickMs)
{
    // Storing the sheet before anything can fail lets cleanup free it even when a verification
    // stops the case part way.
    m_sheet = new QuestionFrame;
    // The interval is set before sendQuestionMsg. After that call, the countdown case finds an
    // active child timer with this interval.
    m_sheet->setCountdownIntervalMs(tickMs);
    m_sheet->sendQuestionMsg(message);
    m_sheet->show();
    return m_sheet;
}

void TestQuestionFrame::submitChoosing(QuestionFrame *sheet, const QStringList &letters)
{
    // Option buttons are named "selection" plus a position letter, not the option's value: the
    // true/false case clicks B to send the value "0".
    for (const QString &letter : letters)
        QTest::mouseClick(button(sheet, QStringLiteral("selection") + letter), Qt::LeftButton);
    QTest::mouseClick(button(sheet, QStringLiteral("answerPushBtn")), Qt::LeftButton);
}

void TestQuestionFrame::choosing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("pushedAfter");
    QTest::addColumn<QString>("typeLabel");
    // Type 1 is labelled 单选 and keeps one choice, type 2 is labelled 多选 and toggles each option,
    // and type 7 is expected to act like type 1.
    QTest::newRow("single: last click wins") << 1 << QStringList{"A", "C"} << QStringList{"C"} << "单选";
    QTest::newRow("single: second click deselects") << 1 << QStringList{"A", "C", "C"} << QStringList{} << "单选";
    QTest::newRow("multiple toggles") << 2 << QStringList{"A", "C", "D", "D"} << QStringList{"A", "C"} << "多选";
    QTest::newRow("unknown type acts as single") << 7 << QStringList{"B", "A"} << QStringList{"A"} << "单选";
}

void TestQuestionFrame::choosing()
{
    QFETCH(int, type);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, pushedAfter);
    QFETCH(QString, typeLabel);

    // sheetMessage takes the question type, the answer time in seconds, the option values and the
    // right answers. With four values, option E stays hidden and submit stays disabled until
    // something is chosen.
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(type, 30, {"A", "B", "C", "D"}, {"A"}));
    QCOMPARE(label(sheet, "questLabel")->text(), typeLabel);
    QVERIFY(!button(sheet, "answerPushBtn")->isEnabled());
    QVERIFY(button(sheet, "selectionE")->isHidden());
    for (const QString &letter : clicks)
        QTest::mouseClick(button(sheet, "selection" + letter), Qt::LeftButton);
    for (const QString &letter : QStringList{"A", "B", "C", "D"}) {
        const bool expected = pushedAfter.contains(letter);
        QCOMPARE(pushed(sheet, "selection" + letter), expected);
        QCOMPARE(button(sheet, "selection" + letter)->styleSheet().contains(kChosenColour), expected);
    }
    // Submit is enabled exactly when at least one option is still chosen; the row that deselects C
    // leaves it disabled.
    QCOMPARE(button(sheet, "answerPushBtn")->isEnabled(), !pushedAfter.isEmpty());
}

void TestQuestionFrame::trueFalseShowsNamesSendsValues()
{
    // Type 3 sends the values "1" and "0" but shows the names 对 and 错 on the buttons.
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(3, 30, {"1", "0"}, {"1"}, {"对", "错"}));
    QCOMPARE(label(sheet, "questLabel")->text(), QStringLiteral("判断"));
    QCOMPARE(button(sheet, "selectionA")->text(), QStringLiteral("对"));
    QCOMPARE(button(sheet, "selectionB")->text(), QStringLiteral("错"));
    submitChoosing(sheet, {"B"});
    QTRY_COMPARE(m_server.requests(kLivePath).size(), 1);
    // The answer field is a string holding a JSON array, not a nested array: choosing B sends the
    // text ["0"].
    QCOMPARE(m_server.requests(kLivePath).first().bodyJson().value("answer").toString(), QStringLiteral("[\"0\"]"));
}

void TestQuestionFrame::submission_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<int>("questionType");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    // Rows: play types 1 and 2 post to the live path and 3 to the replay path. Question type 0
    // sends [] even though A was clicked. A value holding a quote and a backslash must come out
    // escaped.
    QTest::newRow("live A and C") << 1 << 2 << QStringList{"A", "B", "C"} << QStringList{"A", "C"} << kLivePath
                                  << "[\"A\",\"C\"]";
    QTest::newRow("replay") << 3 << 2 << QStringList{"A", "B", "C"} << QStringList{"A", "C"} << kReplayPath
                            << "[\"A\",\"C\"]";
    QTest::newRow("recorded") << 2 << 1 << QStringList{"A", "B"} << QStringList{"B"} << kLivePath << "[\"B\"]";
    QTest::newRow("no question type") << 1 << 0 << QStringList{"A", "B"} << QStringList{"A"} << kLivePath << "[]";
    QTest::newRow("quote and backslash") << 1 << 1 << QStringList{"x\"\\", "B"} << QStringList{"A"} << kLivePath
                                         << "[\"x\\\"\\\\\"]";
}

void TestQuestionFrame::submission()
{
    QFETCH(int, playType);
    QFETCH(int, questionType);
    QFETCH(QStringList, values);
    QFETCH(QStringList, clicks);
    QFETCH(QString, path);
    QFETCH(QString, answer);

    classroom::setPlayType(playType);
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(questionType, 30, values, {}));
    submitChoosing(sheet, clicks);
    QTRY_COMPARE(m_server.requests(path).size(), 1);
    const SchoolRequest request = m_server.requests(path).first();
    QCOMPARE(request.method, QByteArray("POST"));
    // The token and the body fields are the ones setUpContext put into the context in init. The
    // exact body comparison also rules out extra fields.
    QCOMPARE(request.header("Authorization"), QByteArray("tok"));
    const QJsonObject expected{{"lesson_id", "123"},
                               {"answer_sheet_id", "5"},
                               {"student_course_id", "c"},
                               {"answer", answer},
                               {"student_lesson_token", "t"}};
    QCOMPARE(request.bodyJson(), expected);
    // The answer is a JSON array of the chosen values, whatever they hold.
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(answer.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(parsed.isArray());
    // For the quote row, parsing the expected answer gives back the original value, so the
    // escaping round-trips.
    if (questionType == 1 && values.first().contains('"'))
        QCOMPARE(parsed.array().first().toString(), values.first());

    // The card is up; a second press sends nothing more.
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    // The second press calls the button's click slot directly rather than sending a mouse click.
    QMetaObject::invokeMethod(button(sheet, "answerPushBtn"), "click");
    QVERIFY(flushPostedEvents());
    // The press and what it queued have run; guards against a second request on their heels.
    QTest::qWait(200);
    QCOMPARE(m_server.requests(path).size(), 1);
    // Counting the requests on every path, not just this one, shows that nothing else was sent
    // either.
    QCOMPARE(m_server.requests().size(), 1);
}

void TestQuestionFrame::countdownRunsDownAndSubmits()
{
    // A 30 s answer time with 40 ms ticks runs the whole countdown in about 1.2 s.
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}), 40);
    QLabel *countdown = label(sheet, "countdownLabel");
    QCOMPARE(countdown->text(), QString());
    // Each tick is noted right after the sheet has handled it (connected
    // after the sheet's own slot, so called after it in the same emission):
    // every text, also when a loaded machine stalls the event loop for
    // several ticks, and the text the sound came with.
    QTimer *ticks = nullptr;
    // The countdown timer is taken to be the sheet's active child timer whose interval is 40 ms.
    for (QTimer *timer : sheet->findChildren<QTimer *>()) {
        if (timer->isActive() && timer->interval() == 40)
            ticks = timer;
    }
    QVERIFY(ticks);
    QStringList shown{countdown->text()};
    QString soundAt;
    // Records each new countdown text once, and the text that was showing when the spy first saw a
    // sound play.
    const auto note = [&] {
        if (shown.constLast() != countdown->text())
            shown << countdown->text();
        if (soundAt.isNull() && !m_spy->plays().isEmpty())
            soundAt = countdown->text();
    };
    connect(ticks, &QTimer::timeout, this, note);
    QTRY_COMPARE(m_server.requests(kLivePath).size(), 1);
    // One more note after the request catches the final text in case no tick was noted after the
    // one that submitted.
    note();
    QStringList expected{QString()};
    // The expected texts are the empty start followed by 29s down to 0s, 31 entries in all: the
    // first tick already shows 29s.
    for (int left = 29; left >= 0; --left)
        expected << QStringLiteral("%1s").arg(left);
    QCOMPARE(shown, expected);
    QCOMPARE(soundAt, QStringLiteral("5s"));
    QCOMPARE(m_spy->playedNames().first(), QStringLiteral("countdown.wav"));
    QCOMPARE(m_spy->plays().first().volume, 0.8);
    QCOMPARE(m_spy->plays().first().kind, zorv::SoundOut::Kind::Media);
    QCOMPARE(countdown->text(), QStringLiteral("0s"));
    // Nothing was chosen before time ran out, so the posted answer is the empty array.
    QCOMPARE(m_server.requests(kLivePath).first().bodyJson().value("answer").toString(), QStringLiteral("[]"));
    QVERIFY(sheet->findChild<QWidget *>("countdownWidget")->isHidden());
    QVERIFY(!button(sheet, "closeBtn")->isHidden());
    QTRY_COMPARE(label(sheet, "label_6")->text(), QStringLiteral("回答超时，获得"));
    // The countdown sound plays only once, even though further ticks pass 5s on the way to 0s.
    QCOMPARE(m_spy->playedNames().count("countdown.wav"), 1);
}

void TestQuestionFrame::shortOrMissingTimeSubmitsAfterOneTick_data()
{
    QTest::addColumn<QString>("message");
    // A zero time, a message without answer_time and a message that is not a JSON object are all
    // expected to submit after one tick.
    QTest::newRow("zero") << classroom::sheetMessage(1, 0, {"A"}, {"A"});
    QJsonObject noTime = QJsonDocument::fromJson(classroom::sheetMessage(1, 0, {"A"}, {"A"}).toUtf8()).object();
    noTime.remove("answer_time");
    QTest::newRow("missing") << QString::fromUtf8(QJsonDocument(noTime).toJson());
    QTest::newRow("not an object") << QStringLiteral("[1,2]");
}

void TestQuestionFrame::shortOrMissingTimeSubmitsAfterOneTick()
{
    QFETCH(QString, message);
    // Sent at once, the answer would be on its way (close button up) while the countdown has not
    // ticked yet: a watcher on the same event loop sees that state however late the tick comes.
    bool sentBeforeTick = false;
    QTimer watcher;
    watcher.setInterval(1);
    QuestionFrame *sheet = nullptr;
    connect(&watcher, &QTimer::timeout, this, [&] {
        // The state a submission sent too early would show: the close button is up while the
        // countdown label is still empty.
        if (sheet && !button(sheet, "closeBtn")->isHidden() && label(sheet, "countdownLabel")->text().isEmpty())
            sentBeforeTick = true;
    });
    watcher.start();
    // A 300 ms tick leaves a wide window in which the watcher could catch an early submission.
    sheet = makeSheet(message, 300);
    QVERIFY(button(sheet, "closeBtn")->isHidden());
    QCOMPARE(m_server.requests(kLivePath).size(), 0);
    QTRY_COMPARE(m_server.requests(kLivePath).size(), 1);
    watcher.stop();
    QVERIFY(!sentBeforeTick);
    // After its single tick the label reads 0s, and no countdown sound plays.
    QCOMPARE(label(sheet, "countdownLabel")->text(), QStringLiteral("0s"));
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    QVERIFY(!m_spy->playedNames().contains("countdown.wav"));
}

void TestQuestionFrame::noCountdownSoundOnceSubmitted()
{
    // An 8 s answer time would show 5s after three ticks (7s, 6s, 5s), the point where the
    // countdown sound plays.
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(1, 8, {"A", "B"}, {"A"}), 40);
    submitChoosing(sheet, {"A"});
    QTRY_COMPARE(m_server.requests(kLivePath).size(), 1);
    // A countdown left running would have reached its 5 s sound by now (3 ticks of 40 ms).
    QVERIFY(runTimerTicks(40, 10));
    QVERIFY(!m_spy->playedNames().contains("countdown.wav"));
    // The label is still empty, so the countdown stopped before its first tick.
    QCOMPARE(label(sheet, "countdownLabel")->text(), QString());
}

void TestQuestionFrame::verdicts_data()
{
    QTest::addColumn<QStringList>("clicks"); // empty: let the countdown run out
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("ownStyleColour");
    QTest::addColumn<QStringList>("sounds");
    QTest::addColumn<QString>("rightRow");
    QTest::addColumn<QString>("ownRow");
    // Green marks a right verdict and red marks a wrong one or a timeout; the style sheet is
    // checked only when this column is not empty.
    const QString green = "color:white;background:rgba(8,188,149,1)";
    const QString red = "background:rgba(255,87,51,1)";
    QTest::newRow("right with points") << QStringList{"A"} << QStringList{"A"} << "5" << "回答正确，获得" << green
                                       << QStringList{"get_award.wav"} << "正确答案:A" << "你的答案:A";
    QTest::newRow("right without points") << QStringList{"A"} << QStringList{"A"} << "0" << "回答正确，获得" << green
                                          << QStringList{} << "正确答案:A" << "你的答案:A";
    QTest::newRow("wrong") << QStringList{"B"} << QStringList{"A"} << "0" << "回答错误，获得" << red
                           << QStringList{"wrong_answer.wav"} << "正确答案:A" << "你的答案:B";
    QTest::newRow("timed out, nothing chosen") << QStringList{} << QStringList{"A"} << "0" << "回答超时，获得" << "background:rgba(255,87,51,1)"
                                               << QStringList{"wrong_answer.wav"} << "正确答案:A" << "你的答案:";
    // With no options and no right answers, running out of time counts as right.
    QTest::newRow("timed out, right by no options") << QStringList{} << QStringList{} << "0" << "回答正确，获得" << green
                                                    << QStringList{} << "正确答案:" << "你的答案:";
    QTest::newRow("timed out, right with points") << QStringList{} << QStringList{} << "5" << "回答正确，获得" << green
                                                  << QStringList{"get_award.wav"} << "正确答案:" << "你的答案:";
}

void TestQuestionFrame::verdicts()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, right);
    QFETCH(QString, points);
    QFETCH(QString, verdict);
    QFETCH(QString, ownStyleColour);
    QFETCH(QStringList, sounds);
    QFETCH(QString, rightRow);
    QFETCH(QString, ownRow);

    m_server.setRoute(SchoolRoute::json(kLivePath, reply(points)));
    // The values are empty only for the rows where both the right answers and the clicks are
    // empty.
    const QStringList values = right.isEmpty() && clicks.isEmpty() ? QStringList{} : QStringList{"A", "B", "C"};
    const bool timeOut = clicks.isEmpty();
    // Timed-out rows use a 1 s answer time with 50 ms ticks, so time runs out within moments.
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(1, timeOut ? 1 : 30, values, right), 50);
    // The watch starts before any submission, so it cannot miss an effect shown by the reply.
    EffectWatch effects;
    if (!timeOut)
        submitChoosing(sheet, clicks);
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    QCOMPARE(label(sheet, "label_6")->text(), verdict);
    QCOMPARE(label(sheet, "countLabel")->text(), points);
    QVERIFY(label(sheet, "titleLabel")->isHidden());
    QCOMPARE(sheet->findChild<QWidget *>("titleWidget")->size(), QSize(256, 64));
    QVERIFY(button(sheet, "answerPushBtn")->isHidden());
    // Once the verdict shows, option A's button holds the right-answer row and option B's button
    // holds the pupil's own answer.
    QPushButton *rightButton = button(sheet, "selectionA");
    QPushButton *ownButton = button(sheet, "selectionB");
    QCOMPARE(rightButton->text(), rightRow);
    QVERIFY(!rightButton->isHidden());
    QVERIFY(!rightButton->isEnabled());
    QCOMPARE(ownButton->text(), ownRow);
    // The own-answer row is hidden only when the countdown ran out.
    QCOMPARE(ownButton->isHidden(), timeOut);
    if (!ownStyleColour.isEmpty())
        QVERIFY2(ownButton->styleSheet().contains(ownStyleColour), qPrintable(ownButton->styleSheet()));
    QTRY_COMPARE(m_spy->playedNames(), sounds);
    if (timeOut && sounds.contains("get_award.wav")) {
        // Submitted by the countdown: the award sound waits 100 ms after the reply.
        const qint64 posted = m_server.requests(kLivePath).first().time.toMSecsSinceEpoch();
        // A 90 ms floor leaves 10 ms of margin between the server's request timestamp and the
        // spy's play timestamp.
        QVERIFY2(m_spy->plays().first().timeMs - posted >= 90,
                 qPrintable(QString::number(m_spy->plays().first().timeMs - posted)));
    }
    // A live sheet always ends with the effect, showing the points.
    QTRY_COMPARE(effects.count(), 1);
    QCOMPARE(effects.points(), QStringList{points});
}

void TestQuestionFrame::longAnswerRowWidensColumn_data()
{
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<int>("widening");
    // Three right answers are expected to widen the button column by 20 pixels; two leave it as it
    // was.
    QTest::newRow("eight characters") << QStringList{"A", "B", "C"} << 20;
    QTest::newRow("seven characters") << QStringList{"A", "B"} << 0;
}

void TestQuestionFrame::longAnswerRowWidensColumn()
{
    QFETCH(QStringList, right);
    QFETCH(int, widening);
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(2, 30, {"A", "B", "C", "D"}, right));
    QWidget *column = sheet->findChild<QWidget *>("buttonWidget");
    const QRect before = column->geometry();
    submitChoosing(sheet, {"A"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    QCOMPARE(column->width(), before.width() + widening);
    // The centre stays put, so the widening is split evenly between the two sides, 10 pixels each.
    QCOMPARE(column->geometry().center().x(), before.center().x());
}

void TestQuestionFrame::replies_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("points");
    QTest::addColumn<int>("effects");
    // Points given as a JSON number show as "0", so only text points count. On replay, an effect
    // shows only when is_answered is "0". Play type 2 shows "0" and no effect.
    QTest::newRow("live, text points") << 1 << reply("5") << "5" << 1;
    QTest::newRow("live, number points") << 1 << reply(5) << "0" << 1;
    QTest::newRow("replay, not answered before") << 3 << reply("4", "0") << "4" << 1;
    QTest::newRow("replay, answered before") << 3 << reply("4", "1") << "4" << 0;
    QTest::newRow("recorded") << 2 << reply("4", "0") << "0" << 0;
}

void TestQuestionFrame::replies()
{
    QFETCH(int, playType);
    QFETCH(QJsonObject, body);
    QFETCH(QString, points);
    QFETCH(int, effects);

    classroom::setPlayType(playType);
    m_server.setRoute(SchoolRoute::json(playType == 3 ? kReplayPath : kLivePath, body));
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    EffectWatch watch;
    submitChoosing(sheet, {"A"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    QCOMPARE(label(sheet, "countLabel")->text(), points);
    // The effect is shown from the same reply that shows the card: anything it queued has run.
    QVERIFY(flushPostedEvents());
    QCOMPARE(watch.count(), effects);
    // A successful reply raises no toast.
    QVERIFY(!visibleToast());
}

void TestQuestionFrame::failedSubmission_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("failure");
    QTest::newRow("live, HTTP 500") << 1 << "500";
    QTest::newRow("live, closed port") << 1 << "closed";
    QTest::newRow("live, status_code 500") << 1 << "status";
    QTest::newRow("replay, HTTP 500") << 3 << "500";
}

void TestQuestionFrame::failedSubmission()
{
    QFETCH(int, playType);
    QFETCH(QString, failure);

    classroom::setPlayType(playType);
    const QString path = playType == 3 ? kReplayPath : kLivePath;
    // These are the keys in the context's m_confJson that hold the answer URLs. The closed-port
    // row points the key at a free loopback port, so the connection fails.
    const QString key = playType == 3 ? "ReplayAnswerSheet" : "AnswerSheet";
    if (failure == "500") {
        // HTTP 500 with an otherwise normal body.
        m_server.setRoute(SchoolRoute::json(path, reply("5", "0"), 500));
    } else if (failure == "status") {
        QJsonObject body = reply("5", "0");
        // HTTP 200, but the body reports status_code 500.
        body.insert("status_code", 500);
        m_server.setRoute(SchoolRoute::json(path, body));
    } else {
        zorv::ServerContext::instance()->m_confJson.insert(
            key, QStringLiteral("http://127.0.0.1:%1/api/live/answerSheet").arg(freeLoopbackPort()));
    }
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    submitChoosing(sheet, {"A"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    // The card stays, with no points, and the pupil is told.
    QCOMPARE(label(sheet, "countLabel")->text(), QStringLiteral("0"));
    QCOMPARE(label(sheet, "label_6")->text(), QStringLiteral("回答正确，获得"));
    zorv::NoteDialog *toast = visibleToast();
    QVERIFY(toast);
    QCOMPARE(toast->findChild<QLabel *>()->text(), QStringLiteral("网络异常"));
    QVERIFY(!toast->isModal());
    QVERIFY(toast->m_timer.isActive());
    // The toast's 1000 ms timer is running when the check is made, and the toast is not modal.
    QCOMPARE(toast->m_timer.interval(), 1000);
    QVERIFY(!m_spy->playedNames().contains("get_award.wav"));
}

void TestQuestionFrame::deletedDuringEffect()
{
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    bool deleted = false;
    QPointer<zorv::QEffectAnswerDlg> effect;
    // The callback runs once the effect is up as the active modal and deletes the sheet that
    // opened it, while the effect is still showing.
    answerNextModal([&](QWidget *modal) {
        effect = qobject_cast<zorv::QEffectAnswerDlg *>(modal);
        QVERIFY(effect);
        delete m_sheet;
        deleted = true;
    });
    submitChoosing(sheet, {"A"});
    QTRY_VERIFY(deleted);
    QVERIFY(m_sheet.isNull());
    // The effect still plays to its end and goes away by itself.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The effect closes by itself well after the sheet is gone; 15 s leaves room for a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(effect.isNull(), 15000);
    QVERIFY(flushPostedEvents());
}

void TestQuestionFrame::closeButtonEmitsSigClose()
{
    QuestionFrame *sheet = makeSheet(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    QVERIFY(button(sheet, "closeBtn")->isHidden());
    QSignalSpy closed(sheet, &QuestionFrame::SigClose);
    submitChoosing(sheet, {"A"});
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    // The close button is pressed only after the effect has gone, so the click is not blocked by a
    // modal window.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTest::mouseClick(button(sheet, "closeBtn"), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!sheet->isVisible());
    // Closing hides the sheet and emits SigClose once, but does not delete it: m_sheet still
    // points to it.
    QVERIFY(!m_sheet.isNull());
}

QTEST_MAIN(TestQuestionFrame)
#include "tst_questionframe.moc"
