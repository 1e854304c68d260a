/*
 * Drives three popup dialogs through their public behaviour under QTest: the self-closing
 * NoteDialog toast, the PopOutDialog yes/no question and the OutSideDialog notice. The toast tests
 * drive its m_timer countdown directly at 100 ms and use a QPointer to see the toast delete
 * itself. The dialog tests run each dialog through execAnswering, whose callback acts on the open
 * modal widget before the returned result is compared with the row's expected QDialog code.
 * saveDialogShot stores screenshots of some dialogs along the way.
 */
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <thread>

#include "common/notedialog.h"
#include "common/outsidedialog.h"
#include "common/popoutdialog.h"
#include "dialogtesthelpers.h"

using namespace kavolo::test;
using zorv::NoteDialog;

class TestPopupDialogs : public QObject
{
    Q_OBJECT

private slots:
    void toastLook();
    void toastHidesAndDeletesItselfAfterThreeTicks();
    void toastShownAgainCountsFromThree();
    void toastCentredOverTheVideoArea_data();
    void toastCentredOverTheVideoArea();
    void toastClosedFromAnotherThread();

    void switchAccountQuestion_data();
    void switchAccountQuestion();
    void removedFromClassNotice_data();
    void removedFromClassNotice();
};

void TestPopupDialogs::toastLook()
{
    auto *toast = new NoteDialog;
    QCOMPARE(toast->windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(toast->isWindow());
    QVERIFY(toast->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(toast->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(toast->testAttribute(Qt::WA_TranslucentBackground));
    toast->setText(QStringLiteral("网络异常"));
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("网络异常"));
    // The size is checked before show, so it comes from the dialog's own setup, not from the
    // window system.
    QCOMPARE(toast->size(), QSize(460, 88));

    toast->show();
    QVERIFY(QTest::qWaitForWindowExposed(toast));
    QVERIFY(saveDialogShot(toast, QStringLiteral("popup-notedialog")));
    // Deleted by hand, since this test never starts the countdown.
    delete toast;
}

void TestPopupDialogs::toastHidesAndDeletesItselfAfterThreeTicks()
{
    // The QPointer turns null when the toast deletes itself, which is how the test learns the
    // countdown ran out.
    QPointer<NoteDialog> toast = new NoteDialog;
    toast->setText(QStringLiteral("已复制"));
    toast->show();

    int ticks = 0;
    bool visibleAfterTwo = false;
    bool hiddenAfterThree = false;
    // Connected after the toast's own handler, so each check sees the tick's effect.
    connect(&toast->m_timer, &QTimer::timeout, this, [&] {
        ++ticks;
        if (ticks == 2)
            visibleAfterTwo = toast && toast->isVisible();
        if (ticks == 3)
            hiddenAfterThree = toast && !toast->isVisible();
    });
    // Callers use 1000 ms; the count of ticks is what matters here.
    toast->m_timer.start(100);

    // 20 s leaves ample room for three ticks of 100 ms plus the deferred deletion on a loaded
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 20000);
    // A tick that slips in before the deferred deletion only counts further down.
    QVERIFY(ticks >= 3);
    QVERIFY(visibleAfterTwo);
    QVERIFY(hiddenAfterThree);
}

void TestPopupDialogs::toastShownAgainCountsFromThree()
{
    QPointer<NoteDialog> toast = new NoteDialog;
    toast->setText(QStringLiteral("第一条"));
    toast->show();
    int ticks = 0;
    bool restarted = false;
    int ticksAfterRestart = 0;
    bool visibleAfterTwoMore = false;
    connect(&toast->m_timer, &QTimer::timeout, this, [&] {
        ++ticks;
        if (restarted) {
            ++ticksAfterRestart;
            if (ticksAfterRestart == 2)
                visibleAfterTwoMore = toast && toast->isVisible();
        } else if (ticks == 2 && toast) {
            // A second text arrives one tick before the first would go.
            toast->setText(QStringLiteral("第二条"));
            // Restarting on tick 2 must reset the count to three, so the toast is still visible
            // two ticks later, when the first countdown would already have hidden it.
            toast->restartCountdown(100);
            restarted = true;
        }
    });
    toast->restartCountdown(100);

    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 20000);
    QVERIFY(restarted);
    QVERIFY(visibleAfterTwoMore);
    // At least three ticks after the restart show that the toast lived through a full new
    // countdown before going.
    QVERIFY(ticksAfterRestart >= 3);
}

void TestPopupDialogs::toastCentredOverTheVideoArea_data()
{
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<QSize>("toastSize");
    QTest::addColumn<QPoint>("offset");

    // In the first two rows y is half the height difference, e.g. (600 - 88) / 2 = 256.
    QTest::newRow("1000x600, toast 400x88") << QSize(1000, 600) << QSize(400, 88) << QPoint(207, 256);
    // A toast wider than the video area still moves right, by half the difference.
    QTest::newRow("toast wider than video area")
        << QSize(1000, 600) << QSize(900, 88) << QPoint(42, 256);
    QTest::newRow("toast taller than parent") << QSize(600, 60) << QSize(300, 88) << QPoint(94, 14);
}

void TestPopupDialogs::toastCentredOverTheVideoArea()
{
    QFETCH(QSize, parentSize);
    QFETCH(QSize, toastSize);
    QFETCH(QPoint, offset);

    QWidget lesson;
    lesson.resize(parentSize);
    lesson.move(120, 80);
    lesson.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lesson));

    NoteDialog toast;
    toast.resize(toastSize);
    QCOMPARE(toast.frameGeometry().size(), toastSize);
    toast.moveToParentCenter(&lesson);
    // The offset is measured from the parent's top-left in global coordinates, because the toast
    // is a top-level window.
    QCOMPARE(toast.pos(), lesson.mapToGlobal(QPoint(0, 0)) + offset);

    const QPoint before = toast.pos();
    // A null parent leaves the toast where it is.
    toast.moveToParentCenter(nullptr);
    QCOMPARE(toast.pos(), before);
}

void TestPopupDialogs::toastClosedFromAnotherThread()
{
    // The red-packet dialogs run a local toast modally and close it from outside.
    NoteDialog toast;
    toast.setText(QStringLiteral("网络异常"));
    // Declared outside the callback so it can be joined after exec returns: a std::thread still
    // joinable at destruction calls std::terminate, and the thread uses toast, which must outlive
    // it.
    std::thread closer;
    const int result = execAnswering(&toast, [&](QWidget *modal) {
        QCOMPARE(modal, &toast);
        // The signal is emitted off the GUI thread while exec is still running, so the accept has
        // to reach the dialog across threads.
        closer = std::thread([&toast] { emit toast.SigAccept(); });
    });
    closer.join();
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!toast.isVisible());
}

void TestPopupDialogs::switchAccountQuestion_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");

    QTest::newRow("是") << "okPushBtn" << int(QDialog::Accepted);
    QTest::newRow("否，不退出") << "cancelPushBtn" << int(QDialog::Rejected);
    QTest::newRow("close") << "closePushBtn" << int(QDialog::Rejected);
}

void TestPopupDialogs::switchAccountQuestion()
{
    QFETCH(QString, button);
    QFETCH(int, result);

    zorv::PopOutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(dialog.size(), QSize(549, 319));
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    auto *panel = dialog.findChild<QFrame *>(QStringLiteral("frame_Ef"));
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(panel->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->color(), QColor(0, 0, 0, 50));
    QCOMPARE(shadow->blurRadius(), 15.0);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("descLable"))->text(),
             QStringLiteral("是否要退出当前账号，切换其他账号吗？"));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("closePushBtn"))->property("_close"),
             QVariant(true));

    bool openAfterEscape = false;
    const int got = execAnswering(&dialog, [&](QWidget *modal) {
        // Escape must not close this question; openAfterEscape is read only after the key event
        // has been processed.
        QTest::keyClick(modal, Qt::Key_Escape);
        QApplication::processEvents();
        openAfterEscape = modal->isVisible();
        // Only one row saves the screenshot, so the file is written once per run.
        if (button == QLatin1String("okPushBtn"))
            QVERIFY(saveDialogShot(modal, QStringLiteral("popup-popoutdialog")));
        clickChild(modal, button.toLatin1().constData());
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(got, result);
}

void TestPopupDialogs::removedFromClassNotice_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("result");

    QTest::newRow("确定") << false << int(QDialog::Accepted);
    QTest::newRow("escape") << true << int(QDialog::Rejected);
}

void TestPopupDialogs::removedFromClassNotice()
{
    QFETCH(bool, escape);
    QFETCH(int, result);

    OutSideDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vantrel"));
    // The flags are compared exactly, so this notice, unlike the toast, does not stay on top.
    QCOMPARE(dialog.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    auto *reason = dialog.findChild<QLabel *>(QStringLiteral("order"));
    QCOMPARE(reason->text(), QStringLiteral("踢出原因：影响课堂秩序"));
    // setReason replaces only the text after the fixed prefix.
    dialog.setReason(QStringLiteral("多次刷屏"));
    QCOMPARE(reason->text(), QStringLiteral("踢出原因：多次刷屏"));

    const int got = execAnswering(&dialog, [&](QWidget *modal) {
        if (escape) {
            // Here Escape does close the dialog, with Rejected, unlike the account question.
            QTest::keyClick(modal, Qt::Key_Escape);
        } else {
            QVERIFY(saveDialogShot(modal, QStringLiteral("popup-outsidedialog")));
            clickChild(modal, "ok");
        }
    });
    QCOMPARE(got, result);
}

QTEST_MAIN(TestPopupDialogs)
#include "tst_popupdialogs.moc"
