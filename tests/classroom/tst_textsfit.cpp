// Every in-class dialog shows its texts whole: filled with the longest values
// a lesson gives (a three-digit amount, a teacher's name of ten characters,
// team names of eight), each visible label holds its text, measured with the
// font the label draws in (the CJK font, as on a pupil's machine), and lies
// inside its window. The answer sheet's countdown title sits on the drawn
// stopwatch, not over its top.
#include <QtTest>

#include <QApplication>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <memory>

#include "classroom/dialog_pk.h"
#include "classroom/dialog_pk_getpoints.h"
#include "classroom/dialog_pk_result.h"
#include "classroom/openbox.h"
#include "classroom/questionframe.h"
#include "classroom/questionframepri.h"
#include "classroom/redpacketdialog.h"
#include "classroom/redpacketprimaryclassdlg.h"
#include "classroom/review.h"
#include "classroom/signdialog.h"
#include "classroom/votedialog.h"
#include "classroomfixture.h"
#include "pkfixture.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "live/liveenddialog.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

using namespace kavolo::test;

namespace {

// The longest values: ten characters for a teacher, eight for a team.
const QString kTeacher = QStringLiteral("欧阳司马长风青云老师");
const QString kAssistant = QStringLiteral("诸葛慕容星河明月老师");
const QString kOwnTeam = QStringLiteral("蓝色鲸鱼勇敢前进");
const QString kOtherTeam = QStringLiteral("红色火箭飞向星空");

// Why a visible label does not show its whole text, or an empty text when it
// does: the text is wider than the label's room, its glyphs reach past the
// label's top or bottom, or past its window's edge.
QString cutText(const QLabel *label, const QWidget *window)
{
    QString text = label->text();
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    const QFontMetrics metrics(label->font());
    QRect room = label->contentsRect();
    const int margin = label->margin();
    room.adjust(margin, margin, -margin, -margin);
    if (label->indent() > 0)
        room.setLeft(room.left() + label->indent());

    QRect ink;
    if (label->wordWrap()) {
        const QRect lines = metrics.boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, text);
        if (lines.width() > room.width() || lines.height() > room.height())
            return QStringLiteral("%1 x %2 of wrapped text in %3 x %4")
                .arg(lines.width())
                .arg(lines.height())
                .arg(room.width())
                .arg(room.height());
        ink = lines;
    } else {
        const int advance = metrics.horizontalAdvance(text);
        if (advance > room.width())
            return QStringLiteral("%1 px of text in %2 px").arg(advance).arg(room.width());
        // The glyphs as drawn: the line placed by the alignment, its ink
        // around the baseline.
        const QRect line = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), QSize(advance, metrics.height()), room);
        ink = metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
        if (ink.top() < 0 || ink.bottom() >= label->height())
            return QStringLiteral("glyphs from %1 to %2 in a label %3 high").arg(ink.top()).arg(ink.bottom()).arg(label->height());
    }
    // The text is drawn within its window (a label may reach past the
    // window's edge where its text does not).
    const QRect inWindow = ink.translated(label->mapTo(window, QPoint(0, 0)));
    if (!window->rect().contains(inWindow))
        return QStringLiteral("text at %1,%2 %3 x %4 leaves the window")
            .arg(inWindow.x())
            .arg(inWindow.y())
            .arg(inWindow.width())
            .arg(inWindow.height());
    return QString();
}

// Labels the pupil can see with a text: those of the window's own area (a
// form may keep a part outside it, never shown).
QStringList cutLabels(QWidget *window, int *checked)
{
    QStringList cut;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->text().trimmed().isEmpty())
            continue;
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        if (!window->rect().intersects(inWindow))
            continue;
        ++*checked;
        const QString why = cutText(label, window);
        if (!why.isEmpty())
            cut << label->objectName() + QStringLiteral(" \"") + label->text() + QStringLiteral("\": ") + why;
    }
    return cut;
}

QByteArray openReply(const QString &type, const QString &amount)
{
    return QJsonDocument(QJsonObject{{"status_code", 200},
                                     {"data", QJsonObject{{"packet_type", type}, {"num", amount}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestTextsFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cutRule();
    void dialogs_data();
    void dialogs();
    void countdownOnStopwatch();

private:
    void build(const QString &dialog);

    SchoolServer m_server;
    QPointer<QWidget> m_window;
};

void TestTextsFit::initTestCase()
{
    QVERIFY(classroom::makeContestFiles());
    QVERIFY(m_server.listen());
    // The forms ask for Windows and macOS fonts; the pupil's machine draws
    // their Chinese in its CJK font, and so does this test.
    const QStringList families = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    QString cjk;
    for (const QString &family : families) {
        if (family.contains(QStringLiteral("Sans CJK SC")))
            cjk = family;
    }
    QVERIFY2(!cjk.isEmpty(), "the CJK font (fonts-noto-cjk) is not installed");
    for (const char *asked : {"微软雅黑", "PingFang SC", "PingFangSC-Semibold", "苹方 中等", "苹方 粗体", "苹方"})
        QFont::insertSubstitution(QString::fromUtf8(asked), cjk);
    QApplication::setFont(QFont(cjk, 9));
}

void TestTextsFit::init()
{
    m_server.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    classroom::setUpContext(m_server, 1);
    zorv::QLessonInfoEnt *lesson = zorv::ServerContext::instance()->m_lessonInfo;
    lesson->has_assistant_teacher = QStringLiteral("1");
    lesson->lesson_major_teacher_info.teacher_name = kTeacher;
    lesson->lesson_assistant_teacher_info.teacher_name = kAssistant;
}

void TestTextsFit::cleanup()
{
    delete m_window;
}

// The measure finds a text cut on the right and a text below its label.
void TestTextsFit::cutRule()
{
    QWidget window;
    window.resize(300, 100);
    auto *wide = new QLabel(QStringLiteral("可在我的Lirmo币中查看"), &window);
    wide->setGeometry(10, 10, 60, 30);
    auto *fits = new QLabel(QStringLiteral("积分"), &window);
    fits->setStyleSheet(QStringLiteral("font-size:19px;"));
    fits->setGeometry(10, 50, 60, 30);
    auto *low = new QLabel(QStringLiteral("倒计时"), &window);
    low->setGeometry(100, 10, 100, 6);
    window.show();
    int checked = 0;
    const QStringList cut = cutLabels(&window, &checked);
    QCOMPARE(checked, 3);
    QCOMPARE(cut.size(), 2);
    QVERIFY(cut.at(0).contains(QStringLiteral("Lirmo")) || cut.at(1).contains(QStringLiteral("Lirmo")));
    QVERIFY(cut.at(0).contains(QStringLiteral("倒计时")) || cut.at(1).contains(QStringLiteral("倒计时")));
}

void TestTextsFit::build(const QString &dialog)
{
    if (dialog.contains(QLatin1String("red packet"))) {
        const bool primary = dialog.contains(QLatin1String("primary"));
        auto *packet = primary ? new zorv::RedPacketPrimaryClassDlg : new zorv::RedPacketDialog;
        m_window = packet;
        packet->m_redPacket.AnalyzeData(QJsonObject{{"red_packet_id", "rp1"}, {"teacher_name", kTeacher}});
        packet->show();
        packet->handleShowCoin(openReply(dialog.contains(QLatin1String("points")) ? QStringLiteral("1")
                                                                                  : QStringLiteral("2"),
                                         QStringLiteral("888")));
    } else if (dialog == QLatin1String("answer sheet")) {
        auto *sheet = new zorv::QuestionFrame;
        m_window = sheet;
        sheet->setCountdownIntervalMs(20);
        sheet->sendQuestionMsg(classroom::sheetMessage(2, 300, {"A", "B", "C", "D", "E"}, {"A", "C"}));
        sheet->show();
        QTRY_VERIFY(!sheet->findChild<QLabel *>(QStringLiteral("countdownLabel"))->text().isEmpty());
        sheet->setCountdownIntervalMs(60000);
    } else if (dialog == QLatin1String("primary answer sheet")) {
        auto *sheet = new zorv::QuestionFramePri;
        m_window = sheet;
        sheet->setCountdownIntervalMs(60000);
        sheet->sendQuestionMsg(classroom::sheetMessage(2, 300, {"A", "B", "C", "D"}, {"A", "C"}));
        sheet->show();
    } else if (dialog == QLatin1String("sign-in")) {
        auto *sign = new zorv::SignDialog;
        m_window = sign;
        sign->setSignInfo(QJsonObject{{"teacher_name", kTeacher}, {"sign_id", "7"}});
        sign->show();
    } else if (dialog == QLatin1String("vote")) {
        auto *vote = new zorv::VoteDialog(zorv::QThemePath::instance()->resourcePath("toupiao_bg", "png"));
        m_window = vote;
        QJsonArray options;
        for (int i = 1; i <= 4; ++i)
            options.append(QJsonObject{{"option_id", QString::number(i)}, {"option_name", QStringLiteral("选项%1").arg(i)}});
        vote->setVoteInfo(QJsonObject{{"teacher_user_id", 3}, {"teacher_type", "1"}, {"vote_id", "9"}, {"content", options}});
        vote->show();
    } else if (dialog == QLatin1String("contest start")) {
        auto *contest = new Dialog_PK;
        m_window = contest;
        contest->ui->label_2->setText(kOwnTeam);
        contest->ui->label_3->setText(kOtherTeam);
        contest->show();
    } else if (dialog == QLatin1String("contest points")) {
        auto *points = new Dialog_PK_GetPoints;
        m_window = points;
        points->ui->star->setText(QStringLiteral("888"));
        points->ui->ourTeamName->setText(kOwnTeam);
        points->ui->theirTeamName->setText(kOtherTeam);
        points->ui->label_2->setText(QStringLiteral("本队+999"));
        points->ui->label_3->setText(QStringLiteral("对方+998"));
        points->show();
    } else if (dialog.startsWith(QLatin1String("contest result"))) {
        auto *result = new Dialog_PK_Result;
        m_window = result;
        result->ui->star->setText(QStringLiteral("888"));
        result->ui->ourTeamName->setText(kOwnTeam);
        result->ui->theirTeamName->setText(kOtherTeam);
        result->ui->ourScore->setText(QStringLiteral("999"));
        result->ui->theirScore->setText(QStringLiteral("998"));
        const int outcome = dialog.contains(QLatin1String("tie")) ? 2 : (dialog.contains(QLatin1String("lost")) ? 0 : 1);
        result->m_result = outcome;
        result->showResult(outcome);
        result->show();
    } else if (dialog == QLatin1String("treasure box")) {
        auto *box = new OpenBox;
        m_window = box;
        box->show();
    } else if (dialog == QLatin1String("live ended")) {
        auto *ended = new zorv::LiveEndDialog;
        m_window = ended;
        ended->show();
    } else if (dialog == QLatin1String("review")) {
        auto *review = new zorv::Review;
        m_window = review;
        review->show();
    }
}

void TestTextsFit::dialogs_data()
{
    QTest::addColumn<QString>("dialog");
    // Whether the dialog shows texts in labels when it opens (the vote, the
    // treasure box and the primary answer sheet show pictures and buttons).
    QTest::addColumn<bool>("texts");
    for (const char *dialog :
         {"red packet, points", "red packet, coins", "primary red packet, points", "primary red packet, coins",
          "answer sheet", "sign-in", "contest start", "contest points", "contest result, won", "contest result, lost",
          "contest result, tie", "live ended", "review"})
        QTest::newRow(dialog) << QString::fromUtf8(dialog) << true;
    for (const char *dialog : {"primary answer sheet", "vote", "treasure box"})
        QTest::newRow(dialog) << QString::fromUtf8(dialog) << false;
}

void TestTextsFit::dialogs()
{
    QFETCH(QString, dialog);
    QFETCH(bool, texts);
    build(dialog);
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    QVERIFY(flushPostedEvents());
    int checked = 0;
    const QStringList cut = cutLabels(m_window, &checked);
    QVERIFY(saveScreenshot(m_window, QStringLiteral("textsfit-") + QString(dialog).replace(QRegularExpression(QStringLiteral("[ ,]+")), QStringLiteral("-"))));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));
    // The dialog was measured: it shows its texts.
    QCOMPARE(checked > 0, texts);
}

// The countdown's title and seconds lie on the stopwatch's painted face, clear
// of its edge: the picture is opaque a little beyond every corner of their
// glyphs (white glyphs that touch the edge run into the white card around the
// stopwatch and read as cut: "倒计时" read "到计时").
void TestTextsFit::countdownOnStopwatch()
{
    build(QStringLiteral("answer sheet"));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    auto *badge = m_window->findChild<QWidget *>(QStringLiteral("countdownWidget"));
    QVERIFY(badge && badge->isVisible());
    const QImage face = QImage(QStringLiteral(":/icon/playres/timeout_bg.png"))
                            .scaled(badge->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const char *name : {"label_4", "countdownLabel"}) {
        auto *label = badge->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(label && !label->text().isEmpty());
        const QFontMetrics metrics(label->font());
        const int advance = metrics.horizontalAdvance(label->text());
        const QRect line = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), QSize(advance, metrics.height()),
                                               label->contentsRect());
        const QRect ink = metrics.tightBoundingRect(label->text())
                              .translated(line.left(), line.top() + metrics.ascent())
                              .translated(label->pos());
        constexpr int clear = 2;
        for (const QPoint &corner : {ink.topLeft() + QPoint(-clear, -clear), ink.topRight() + QPoint(clear, -clear),
                                     ink.bottomLeft() + QPoint(-clear, clear), ink.bottomRight() + QPoint(clear, clear)}) {
            QVERIFY2(face.rect().contains(corner) && qAlpha(face.pixel(corner)) > 200,
                     qPrintable(QStringLiteral("%1: %2,%3 is off the stopwatch").arg(QLatin1String(name)).arg(corner.x()).arg(corner.y())));
        }
    }
}

QTEST_MAIN(TestTextsFit)
#include "tst_textsfit.moc"
