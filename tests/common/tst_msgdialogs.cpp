/*
 * Tests the message dialogs: their shared frameless, translucent look with a shadowed 'frame'
 * panel, the text and progress behaviour of QMsgDlg, and which buttons or keys close each dialog
 * with which result. Interactive tests run each dialog's exec() through execAnswering(). Its
 * callback acts once the dialog is modal, and its result tells a real close from a dialog that
 * never went modal or had to be forced shut. Time-dependent progress tests either swap the
 * dialog's close-delay clock for a local counter or count timer ticks, so they do not hang on
 * wall-clock time.
 */
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "common/msgform.h"
#include "common/qmsgdlg.h"
#include "common/qmsginfodlg.h"
#include "common/qofflineform.h"
#include "dialogtesthelpers.h"
#include "timersdue.h"

using namespace kavolo::test;
using zorv::QMsgDlg;

namespace {

using DialogFactory = std::function<QDialog *()>;

// Both lookups go by object name and give null when the dialog has no such child.
QLabel *textLabel(QMsgDlg &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("label_Txt"));
}

QProgressBar *progressBar(QMsgDlg &dialog)
{
    return dialog.findChild<QProgressBar *>(QStringLiteral("proBar_Download"));
}

} // namespace

// Registers the factory type with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(DialogFactory)

class TestMsgDialogs : public QObject
{
    Q_OBJECT

private slots:
    void commonLook_data();
    void commonLook();

    void textAlignment_data();
    void textAlignment();
    void progressStep_data();
    void progressStep();
    void progressCreepsButStopsShort();
    void finishingClosesShortlyAfter();
    void restartedProgressStartsEmpty();
    void deletedBeforeTheCloseDelay();
    void messageButtons_data();
    void messageButtons();
    void hiddenButtonsLeaveOnlyTheCloseSignal();

    void newestVersionNotice_data();
    void newestVersionNotice();
    void offlineNotice();

    void courseLeaveConfirmation_data();
    void courseLeaveConfirmation();
};

void TestMsgDialogs::commonLook_data()
{
    QTest::addColumn<DialogFactory>("make");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("shadow");
    QTest::addColumn<QString>("shot");

    // Each row builds its dialog through a factory, so the dialog is made inside the test function
    // and freed by the unique_ptr when the row ends.
    QTest::newRow("message") << DialogFactory([] {
        auto dialog = new QMsgDlg;
        dialog->setMsgText(QStringLiteral("网络异常，请检查网络后重试"));
        return dialog;
    }) << "Vantrel" << true << "qmsgdlg";
    QTest::newRow("message with progress") << DialogFactory([] {
        auto dialog = new QMsgDlg;
        dialog->startProgress();
        dialog->setMsgText(QStringLiteral("资源更新中，请稍候..."));
        // The bar is set to 60 after progress starts because it otherwise advances on its own
        // timer, and the screenshot would differ from run to run.
        progressBar(*dialog)->setValue(60);
        return dialog;
    }) << "Vantrel" << true << "qmsgdlg-progress";
    QTest::newRow("message, long text") << DialogFactory([] {
        auto dialog = new QMsgDlg;
        dialog->setMsgText(
            QStringLiteral("直播还未开始，请在上课前十分钟进入教室，届时老师会准时开始上课。"));
        return dialog;
    }) << "Vantrel" << true << "qmsgdlg-long";
    QTest::newRow("newest version") << DialogFactory([] { return new zorv::MsgForm; })
                                    << "Vantrel" << true << "msgform";
    QTest::newRow("forced off line") << DialogFactory([] { return new zorv::QOffLineForm; })
                                     << "Vantrel" << true << "qofflineform";
    // The leave-courseware dialog differs from the others: it has its own window title and no drop
    // shadow on its panel.
    QTest::newRow("leave courseware") << DialogFactory([] { return new zorv::QMsgInfoDlg; })
                                      << "QMsgInfoDlg" << false << "qmsginfodlg";
}

void TestMsgDialogs::commonLook()
{
    QFETCH(DialogFactory, make);
    QFETCH(QString, title);
    QFETCH(bool, shadow);
    QFETCH(QString, shot);

    std::unique_ptr<QDialog> dialog(make());
    QCOMPARE(dialog->windowTitle(), title);
    QVERIFY(dialog->isWindow());
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));

    auto *panel = dialog->findChild<QFrame *>(QStringLiteral("frame"));
    QVERIFY(panel);
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(panel->graphicsEffect());
    // Whether a shadow exists must match the row; when it does, it has offset (0, 0), black at
    // alpha 50 and blur 15.
    QCOMPARE(effect != nullptr, shadow);
    if (effect) {
        QCOMPARE(effect->offset(), QPointF(0, 0));
        QCOMPARE(effect->color(), QColor(0, 0, 0, 50));
        QCOMPARE(effect->blurRadius(), 15.0);
    }

    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Written under artifactsDir() as common-<shot>.png, laid over the grey backdrop of
    // saveDialogShot.
    QVERIFY(saveDialogShot(dialog.get(), QStringLiteral("common-") + shot));
}

void TestMsgDialogs::textAlignment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withProgress");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<Qt::Alignment>("alignment");

    const QString shortText = QStringLiteral("网络异常.");
    const QString longText = QStringLiteral("当前网络不稳定，视频加载失败，请检查网络连接后重新进入教室观看");
    // Short text is centred, or left and top aligned when progress is shown; long text wraps and
    // is top-aligned either way. The label keeps 350x50 in all four cases.
    QTest::newRow("short") << shortText << false << false << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("short with progress")
        << shortText << true << false << Qt::Alignment(Qt::AlignLeft | Qt::AlignTop);
    QTest::newRow("long") << longText << false << true << Qt::Alignment(Qt::AlignTop);
    QTest::newRow("long with progress") << longText << true << true << Qt::Alignment(Qt::AlignTop);
}

void TestMsgDialogs::textAlignment()
{
    QFETCH(QString, text);
    QFETCH(bool, withProgress);
    QFETCH(bool, wrapped);
    QFETCH(Qt::Alignment, alignment);

    QMsgDlg dialog;
    if (withProgress)
        dialog.startProgress();
    // Set before the dialog is shown, as every caller does.
    dialog.setMsgText(text);

    QLabel *label = textLabel(dialog);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->wordWrap(), wrapped);
    QCOMPARE(label->alignment(), alignment);
    QCOMPARE(label->size(), QSize(350, 50));
}

void TestMsgDialogs::progressStep_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");

    // nextProgressValue adds the step unless the sum would reach 95, in which case the value
    // stays. So 93 + 2 = 95 keeps 93 and 94 + 4 = 98 keeps 94, while 90 + 4 = 94 is allowed.
    QTest::newRow("from empty") << 0 << 3 << 3;
    QTest::newRow("no step") << 50 << 0 << 50;
    QTest::newRow("93 + 1") << 93 << 1 << 94;
    QTest::newRow("93 + 2 would reach 95") << 93 << 2 << 93;
    QTest::newRow("94 + 4") << 94 << 4 << 94;
    QTest::newRow("90 + 4") << 90 << 4 << 94;
}

void TestMsgDialogs::progressStep()
{
    QFETCH(int, value);
    QFETCH(int, step);
    QFETCH(int, expected);
    QCOMPARE(QMsgDlg::nextProgressValue(value, step), expected);
}

void TestMsgDialogs::progressCreepsButStopsShort()
{
    QMsgDlg dialog;
    dialog.startProgress();
    QProgressBar *bar = progressBar(dialog);
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->value(), 0);
    // A minimum of 1 with value 0 is QProgressBar's reset state (minimum - 1), so the bar starts
    // empty.
    QCOMPARE(bar->minimum(), 1);
    QCOMPARE(bar->maximum(), 100);
    // Progress mode hides both buttons, so the user cannot close the dialog.
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("BtnOk"))->isHidden());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("Btnclose"))->isHidden());
    dialog.show();

    // It moves on its own (steps of 0 to 4 every 300 ms)...
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);
    // ...but left alone near the end it never fills up.
    bar->setValue(90);
    // Counted in ticks: the bar's own timer has ticked about as often, however loaded the machine.
    QVERIFY(runTimerTicks(QMsgDlg::kProgressTickMs, 12, 60000));
    // From 90, twelve ticks of up to 4 each could add 48; ending within 90..94 shows that the cap
    // holds and that, without a finish, the dialog stays open.
    QVERIFY(bar->value() >= 90);
    QVERIFY2(bar->value() <= 94, qPrintable(QString::number(bar->value())));
    QVERIFY(dialog.isVisible());
}

void TestMsgDialogs::finishingClosesShortlyAfter()
{
    QMsgDlg dialog;
    qint64 now = 40000;
    // The close delay reads time from clockMs, here a local counter starting at 40000, so the test
    // moves time by hand instead of waiting.
    dialog.m_closeDelay.clockMs = [&now] { return now; };
    dialog.startProgress();
    dialog.setMsgText(QStringLiteral("资源更新中..."));
    QSignalSpy closeSpy(&dialog, &QMsgDlg::SigCloseDlg);

    // All the timing happens inside the callback, while exec() runs, so the delayed close is what
    // ends exec().
    const int result = execAnswering(&dialog, [&](QWidget *modal) {
        QCOMPARE(modal, &dialog);
        dialog.finishProgress();
        QCOMPARE(progressBar(dialog)->value(), 100);
        // Full for the whole delay: a millisecond short of it, the close's timer has woken and waits on.
        now += QMsgDlg::kCloseDelayMs - 1;
        QVERIFY(runTimersDueWithin(QMsgDlg::kCloseDelayMs));
        QCOMPARE(closeSpy.count(), 0);
        QVERIFY(dialog.isVisible());
        // This last millisecond completes the delay. The close then happens in exec()'s own event
        // loop after the callback returns.
        now += 1;
    });

    // A real close, marked by neither the never-modal value nor the forced-close one.
    QVERIFY(result != kNeverModal && result != kNotClosed);
    // Exactly one SigCloseDlg shows the close fired once and was not repeated.
    QCOMPARE(closeSpy.count(), 1);
    QVERIFY(!dialog.isVisible());
    // The bar stays full after the close: a progress timer left running would have ticked by now.
    QVERIFY(runTimerTicks(QMsgDlg::kProgressTickMs, 2));
    QCOMPARE(progressBar(dialog)->value(), 100);
}

void TestMsgDialogs::restartedProgressStartsEmpty()
{
    // The login window keeps one dialog for every resource-pack update.
    QMsgDlg dialog;
    dialog.startProgress();
    dialog.finishProgress();
    QTRY_VERIFY(!dialog.isVisible());
    // A second start after a finish must reset the bar to 0 instead of keeping it at 100.
    dialog.startProgress();
    QCOMPARE(progressBar(dialog)->value(), 0);
}

void TestMsgDialogs::deletedBeforeTheCloseDelay()
{
    int closeSignals = 0;
    QPointer<QMsgDlg> dialog = new QMsgDlg;
    // The receiver context is the test object, so the counter connection stays alive after the
    // dialog is gone.
    connect(dialog, &QMsgDlg::SigCloseDlg, this, [&closeSignals] { ++closeSignals; });
    dialog->startProgress();
    dialog->show();
    dialog->finishProgress();
    // Deleted while the close it asked for is still pending; the QPointer confirms the deletion.
    delete dialog;
    QVERIFY(dialog.isNull());

    // The close the finish had asked for has fallen due by now.
    QVERIFY(runTimersDueWithin(3 * QMsgDlg::kCloseDelayMs));
    // No signal after deletion, so the pending close must not outlive the dialog.
    QCOMPARE(closeSignals, 0);
}

void TestMsgDialogs::messageButtons_data()
{
    QTest::addColumn<QString>("button");
    // Both the confirm button and the close button end the dialog with Rejected, and an Escape
    // sent beforehand must leave it open.
    QTest::newRow("确定") << "BtnOk";
    QTest::newRow("close") << "Btnclose";
}

void TestMsgDialogs::messageButtons()
{
    QFETCH(QString, button);

    QMsgDlg dialog;
    dialog.setMsgText(QStringLiteral("该直播课已结束"));
    bool openAfterEscape = false;
    const int result = execAnswering(&dialog, [&](QWidget *modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
        QApplication::processEvents();
        openAfterEscape = modal->isVisible();
        clickChild(modal, button.toLatin1().constData());
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestMsgDialogs::hiddenButtonsLeaveOnlyTheCloseSignal()
{
    QMsgDlg dialog;
    // With both buttons hidden, only an emitted SigCloseDlg ends the dialog, and it too yields
    // Rejected.
    dialog.hideButtons();
    dialog.setMsgText(QStringLiteral("正在加载..."));
    bool openAfterEscape = false;
    const int result = execAnswering(&dialog, [&](QWidget *modal) {
        QVERIFY(modal->findChild<QPushButton *>(QStringLiteral("BtnOk"))->isHidden());
        QVERIFY(modal->findChild<QPushButton *>(QStringLiteral("Btnclose"))->isHidden());
        QTest::keyClick(modal, Qt::Key_Escape);
        QApplication::processEvents();
        openAfterEscape = modal->isVisible();
        emit dialog.SigCloseDlg();
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestMsgDialogs::newestVersionNotice_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("知道了") << "BtnKonw";
    QTest::newRow("close") << "Btnclose";
}

void TestMsgDialogs::newestVersionNotice()
{
    QFETCH(QString, button);

    zorv::MsgForm form;
    // The notice has a fixed 390x171 size.
    QCOMPARE(form.size(), QSize(390, 171));
    const auto *label = form.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label->text().contains(QStringLiteral("您当前使用的Vantrel网校软件是最新版本")));

    // Its users show it first and then run it.
    form.show();
    bool openAfterEscape = false;
    // The form is shown before exec(), so execAnswering answers once the form is visible, without
    // waiting for it to become the active modal widget.
    const int result = execAnswering(&form, [&](QWidget *modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
        QApplication::processEvents();
        openAfterEscape = modal->isVisible();
        clickChild(modal, button.toLatin1().constData());
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestMsgDialogs::offlineNotice()
{
    zorv::QOffLineForm form;
    // The forced-offline notice stays on top of other windows. Its single button closes it with
    // Rejected, and Escape does not close it.
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("你已被迫下线，请重新登录"));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("BtnKnow"))->text(),
             QStringLiteral("我知道了"));

    bool openAfterEscape = false;
    const int result = execAnswering(&form, [&](QWidget *modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
        QApplication::processEvents();
        openAfterEscape = modal->isVisible();
        clickChild(modal, "BtnKnow");
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestMsgDialogs::courseLeaveConfirmation_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("quitSignals");
    QTest::addColumn<int>("result");

    // Every button closes with Accepted, and only the quit button emits SigQuit. Unlike the other
    // dialogs, Escape closes this one, with Rejected.
    QTest::newRow("退出") << "BtnQuit" << 1 << int(QDialog::Accepted);
    QTest::newRow("取消") << "BtnCancel" << 0 << int(QDialog::Accepted);
    QTest::newRow("close") << "Btnclose" << 0 << int(QDialog::Accepted);
    QTest::newRow("escape") << QString() << 0 << int(QDialog::Rejected);
}

void TestMsgDialogs::courseLeaveConfirmation()
{
    QFETCH(QString, button);
    QFETCH(int, quitSignals);
    QFETCH(int, result);

    zorv::QMsgInfoDlg dialog;
    QSignalSpy quitSpy(&dialog, &zorv::QMsgInfoDlg::SigQuit);
    const int got = execAnswering(&dialog, [&](QWidget *modal) {
        // A row without a button name presses Escape instead of clicking.
        if (button.isEmpty())
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            clickChild(modal, button.toLatin1().constData());
    });
    QCOMPARE(got, result);
    QCOMPARE(quitSpy.count(), quitSignals);
}

QTEST_MAIN(TestMsgDialogs)
#include "tst_msgdialogs.moc"
