#include <QtTest>

#include <functional>

#include <QDialog>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "common/maskwidget.h"
#include "testsupport.h"

namespace {

// Other programs on the same display may take the keyboard focus at any
// time; a few attempts tell "never becomes active" from "was active and lost
// it to someone else".
bool becomesActive(QWidget *expected, const std::function<void()> &trigger)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        trigger();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            if (QApplication::activeWindow() == expected)
                return true;
            QTest::qWait(20);
        }
    }
    return false;
}

} // namespace

class TestMaskWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneMaskForTheProcess();
    void coversTheMainWindowWhileTheDialogIsShown();
    void hidesWhenTheDialogLosesFocus();
    void unnamedDialogsDoNotBringItUp();
    void anyObjectWithAListedNameDrivesIt();
    void mainWindowActivationReactivatesTheMask();
    void forgetsADestroyedMainWindow();

private:
    MaskWidget *mask() const { return MaskWidget::instance(); }

    QWidget *m_home = nullptr;
};

void TestMaskWidget::initTestCase()
{
    // The mask's geometry spans the desktop before a main window is set.
    QVERIFY(!mask()->isVisible());
    QCOMPARE(mask()->geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
}

void TestMaskWidget::init()
{
    m_home = new QWidget;
    m_home->setObjectName(QStringLiteral("HomeWidget"));
    m_home->setGeometry(120, 90, 800, 500);
    m_home->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_home));
    mask()->setMainWidget(m_home);
    mask()->setDialogNames({QStringLiteral("QConfirmPwdDlg")});
}

void TestMaskWidget::cleanup()
{
    mask()->hide();
    delete m_home;
    m_home = nullptr;
}

void TestMaskWidget::oneMaskForTheProcess()
{
    MaskWidget *first = MaskWidget::instance();
    QCOMPARE(MaskWidget::instance(), first);
    // The window system keeps the opacity in 8 bits.
    QVERIFY(qAbs(first->windowOpacity() - 0.5) < 0.01);
    const Qt::WindowFlags flags = first->windowFlags();
    QVERIFY(flags.testFlag(Qt::Tool));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(first->palette().color(QPalette::Active, QPalette::Window), QColor(0, 0, 0));
    QCOMPARE(first->palette().color(QPalette::Inactive, QPalette::Window), QColor(0, 0, 0));

    first->setBgColor(QColor(10, 20, 30));
    first->setOpacity(0.25);
    QCOMPARE(first->palette().color(QPalette::Disabled, QPalette::Window), QColor(10, 20, 30));
    QVERIFY(qAbs(first->windowOpacity() - 0.25) < 0.01);
    first->setBgColor(QColor(0, 0, 0, 255));
    first->setOpacity(0.5);
}

void TestMaskWidget::coversTheMainWindowWhileTheDialogIsShown()
{
    QDialog dialog(m_home);
    dialog.setObjectName(QStringLiteral("QConfirmPwdDlg"));
    dialog.resize(300, 200);
    auto ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->move(100, 80);

    dialog.show();
    QVERIFY(mask()->isVisible());
    QCOMPARE(mask()->geometry(), m_home->geometry());
    // The dialog ends up the active window, above the mask.
    QVERIFY(becomesActive(&dialog, [&] {
        dialog.hide();
        dialog.show();
    }));
    QVERIFY(mask()->isVisible());

    dialog.hide();
    QVERIFY(!mask()->isVisible());

    // And again: showing the dialog a second time brings the mask back.
    dialog.show();
    QVERIFY(mask()->isVisible());
    dialog.close();
    QVERIFY(!mask()->isVisible());
}

void TestMaskWidget::hidesWhenTheDialogLosesFocus()
{
    QDialog dialog(m_home);
    dialog.setObjectName(QStringLiteral("QConfirmPwdDlg"));
    dialog.show();
    QVERIFY(mask()->isVisible());

    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&dialog, &focusOut);
    QVERIFY(!mask()->isVisible());
    QVERIFY(dialog.isVisible());
}

void TestMaskWidget::unnamedDialogsDoNotBringItUp()
{
    QDialog other(m_home);
    other.setObjectName(QStringLiteral("QConfirmPwdDlgX"));
    other.show();
    QVERIFY(!mask()->isVisible());
    other.hide();

    // Names match exactly, case included.
    QDialog lower(m_home);
    lower.setObjectName(QStringLiteral("qconfirmpwddlg"));
    lower.show();
    QVERIFY(!mask()->isVisible());
}

void TestMaskWidget::anyObjectWithAListedNameDrivesIt()
{
    mask()->setDialogNames({QStringLiteral("QConfirmPwdDlg"), QStringLiteral("noticeLabel")});
    QWidget elsewhere;
    auto label = new QLabel(QStringLiteral("提示"), &elsewhere);
    label->setObjectName(QStringLiteral("noticeLabel"));
    label->hide();
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
    QVERIFY(!mask()->isVisible());

    label->show();
    QVERIFY(mask()->isVisible());
    QCOMPARE(mask()->geometry(), m_home->geometry());
    label->hide();
    QVERIFY(!mask()->isVisible());
}

void TestMaskWidget::mainWindowActivationReactivatesTheMask()
{
    QDialog dialog(m_home);
    dialog.setObjectName(QStringLiteral("QConfirmPwdDlg"));
    dialog.show();
    QVERIFY(mask()->isVisible());

    // The pupil clicks the main window under the mask: the mask takes the
    // activation back, so the main window cannot be used.
    QVERIFY(becomesActive(mask(), [&] { m_home->activateWindow(); }));
    QVERIFY(mask()->isVisible());

    // With the mask hidden the main window keeps its activation.
    dialog.hide();
    QVERIFY(becomesActive(m_home, [&] { m_home->activateWindow(); }));
    // The mask saw the activation (it comes with it) while hidden, so it asked for nothing back.
    QVERIFY(!mask()->isVisible());
    QVERIFY(kavolo::test::flushPostedEvents());
    // Guards against an activation asked of the window system arriving late.
    QTest::qWait(100);
    QVERIFY(QApplication::activeWindow() != mask());
}

void TestMaskWidget::forgetsADestroyedMainWindow()
{
    auto temporary = new QWidget;
    mask()->setMainWidget(temporary);
    delete temporary;
    QVERIFY(mask()->mainWidget.isNull());

    // Without a main window the mask keeps the geometry it has.
    const QRect before = mask()->geometry();
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("QConfirmPwdDlg"));
    dialog.show();
    QVERIFY(mask()->isVisible());
    QCOMPARE(mask()->geometry(), before);
    dialog.hide();
    QVERIFY(!mask()->isVisible());
}

QTEST_MAIN(TestMaskWidget)
#include "tst_maskwidget.moc"
