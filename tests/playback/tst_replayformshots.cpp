#include <QtTest>

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

#include "playback/playbackresources.h"
#include "testsupport.h"
#include "ui_liverecplayerframe.h"
#include "ui_liverecprimaryclass.h"

namespace {

// A dark stand-in for the video behind the transparent frame, so that the
// white texts and the translucent panels can be seen.
std::unique_ptr<QWidget> makeStage(const QSize &size)
{
    auto stage = std::make_unique<QWidget>();
    stage->setObjectName(QStringLiteral("stage"));
    stage->setStyleSheet(QStringLiteral(
        "#stage{background:qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #26415c, stop:1 #0b1220);}"));
    stage->resize(size);
    auto layout = new QVBoxLayout(stage.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return stage;
}

// Every region the screenshot must show.
const char *const kRegions[] = {
    "videoContrl", "audioStreamWidget", "widgetSkipP", "label_lastTime", "pbtnJump", "widVolum",
    "widRate", "widSpeed", "replayWidget", "label_Over", "btnPlayAgain", "rightWidget",
    "notificationWidget", "topControlWidget", "btnReportGen",
};

} // namespace

class TestReplayFormShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void screenshot_data();
    void screenshot();

private:
    QString m_cjkFamily;
};

void TestReplayFormShots::initTestCase()
{
    zorv::initPlaybackResources();
    // The forms ask for Windows and macOS fonts; draw their Chinese texts in
    // the CJK font this machine has.
    const QStringList cjk = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    QVERIFY2(!cjk.isEmpty(), "no font for Simplified Chinese is installed");
    QString &family = m_cjkFamily;
    family = cjk.first();
    for (const QString &candidate : cjk) {
        if (candidate.contains(QStringLiteral("Sans CJK SC"))) {
            family = candidate;
            break;
        }
    }
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), family);
    QFont::insertSubstitution(QStringLiteral("PingFang SC"), family);
    QApplication::setFont(QFont(family, 10));
}

void TestReplayFormShots::screenshot_data()
{
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QString>("file");
    QTest::newRow("ordinary") << false << "replayform_ordinary";
    QTest::newRow("primary") << true << "replayform_primary";
}

void TestReplayFormShots::screenshot()
{
    QFETCH(bool, primary);
    QFETCH(QString, file);

    auto frame = new QFrame;
    Ui::LiveRecPlayerFrame ordinaryUi;
    Ui::LiveRecPrimaryClass primaryUi;
    if (primary)
        primaryUi.setupUi(frame);
    else
        ordinaryUi.setupUi(frame);
    const QSize formSize = frame->size();

    std::unique_ptr<QWidget> stage = makeStage(formSize);
    stage->layout()->addWidget(frame);
    stage->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.get()));
    // The stage's layout has run (its requests are posted events).
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(frame->size(), formSize);

    for (const char *name : kRegions) {
        auto widget = frame->findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(widget && widget->isVisible(), name);
        const QRect inFrame(widget->mapTo(frame, QPoint(0, 0)), widget->size());
        QVERIFY2(frame->rect().intersects(inFrame), name);
    }
    // The end text is drawn in the CJK font, not in boxes of a Latin one.
    QLabel *endText = primary ? primaryUi.label_Over : ordinaryUi.label_Over;
    QCOMPARE(QFontInfo(endText->font()).family(), m_cjkFamily);

    QVERIFY(kavolo::test::saveScreenshot(stage.get(), file));
    const QImage shot(kavolo::test::artifactsDir() + QLatin1Char('/') + file + QStringLiteral(".png"));
    QCOMPARE(shot.size(), formSize);
}

QTEST_MAIN(TestReplayFormShots)
#include "tst_replayformshots.moc"
