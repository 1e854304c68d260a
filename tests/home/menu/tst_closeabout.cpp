// The close prompt and the about window on a real X display: the prompt's
// result codes, its auto-update box against config/autoLive, and screenshots
// of both windows.
#include "context/servercontext.h"
#include "dialogtesthelpers.h"
#include "home/aboutusform.h"
#include "home/closemsgform.h"
#include "menutesthelpers.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace kavolo::test;
using zorv::AboutUsForm;
using zorv::CloseMsgForm;

class TestCloseAbout : public QObject
{
    Q_OBJECT

private slots:
    // m_stored's destructor puts back the handler replaced here.
    void initTestCase() { m_stored.install(); }
    void autoBoxWhenBuilt_data();
    void autoBoxWhenBuilt();
    void togglingStores();
    void laterShowingFollowsSetting();
    void okSendsChoice();
    void closeButtonSendsNothingAndKeepsChoice();
    void escapeKeepsPrompt();
    void aboutShowsVersion();

private:
    // Finds the auto-update box by object name; if checkBox_Auto is renamed this returns null and
    // the tests crash.
    QCheckBox *box(CloseMsgForm &form) { return form.findChild<QCheckBox *>(QStringLiteral("checkBox_Auto")); }
    // Shared by all tests; each calls take() to drop earlier writes before checking its own.
    StoredSettings m_stored;
};

void TestCloseAbout::autoBoxWhenBuilt_data()
{
    // stored is written to autoLive before the form is built (a null string removes the key);
    // writes lists what the constructor itself stores.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("writes");
    // Only a stored 1 ticks the box, and the constructor then writes autoLive=1 back; 2, 0 and a
    // missing key leave it unticked and write nothing.
    QTest::newRow("1") << QStringLiteral("1") << true << QStringList{QStringLiteral("autoLive=1")};
    QTest::newRow("2") << QStringLiteral("2") << false << QStringList();
    QTest::newRow("0") << QStringLiteral("0") << false << QStringList();
    QTest::newRow("missing") << QString() << false << QStringList();
}

void TestCloseAbout::autoBoxWhenBuilt()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    QFETCH(QStringList, writes);
    setConfigValue(QStringLiteral("autoLive"), stored);
    // Drops writes left by setup and by earlier rows, so only the constructor's writes are
    // compared.
    m_stored.take();
    CloseMsgForm form;
    QCOMPARE(box(form)->isChecked(), checked);
    QCOMPARE(m_stored.take(), writes);
    // Building the form leaves the stored value as it was, even for 2 or a missing key.
    QCOMPARE(configValue(QStringLiteral("autoLive")), stored);
    // The minimise option starts selected whatever the setting.
    QVERIFY(form.findChild<QRadioButton *>(QStringLiteral("rdBtnMin"))->isChecked());
    QCOMPARE(form.windowTitle(), QStringLiteral("Vantrel"));
}

void TestCloseAbout::togglingStores()
{
    setConfigValue(QStringLiteral("autoLive"), QStringLiteral("2"));
    CloseMsgForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    m_stored.take();
    // Clicks 8 px from the left edge at mid height, on the box's indicator; each click stores at
    // once, first 1, then 0.
    QTest::mouseClick(box(form), Qt::LeftButton, Qt::NoModifier, QPoint(8, box(form)->height() / 2));
    QVERIFY(box(form)->isChecked());
    QCOMPARE(configValue(QStringLiteral("autoLive")), QStringLiteral("1"));
    QTest::mouseClick(box(form), Qt::LeftButton, Qt::NoModifier, QPoint(8, box(form)->height() / 2));
    QCOMPARE(configValue(QStringLiteral("autoLive")), QStringLiteral("0"));
    QCOMPARE(m_stored.take(), (QStringList{QStringLiteral("autoLive=1"), QStringLiteral("autoLive=0")}));
}

void TestCloseAbout::laterShowingFollowsSetting()
{
    setConfigValue(QStringLiteral("autoLive"), QStringLiteral("1"));
    CloseMsgForm form;
    form.show();
    // handleAutoLive re-reads autoLive for a form that is already built.
    form.handleAutoLive();
    QVERIFY(box(form)->isChecked());
    form.close();
    // The settings dialog chose "remind me" in between.
    setConfigValue(QStringLiteral("autoLive"), QStringLiteral("2"));
    m_stored.take();
    form.show();
    form.handleAutoLive();
    QVERIFY(!box(form)->isChecked());
    // Unlike at construction, a stored 2 here unticks the box and is overwritten with 0.
    QCOMPARE(m_stored.take(), QStringList{QStringLiteral("autoLive=0")});
    QCOMPARE(configValue(QStringLiteral("autoLive")), QStringLiteral("0"));
}

void TestCloseAbout::okSendsChoice()
{
    setConfigValue(QStringLiteral("autoLive"), QStringLiteral("1"));
    CloseMsgForm form;
    QSignalSpy results(&form, &CloseMsgForm::SigCloseRes);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(saveDialogShot(&form, QStringLiteral("menu-close-prompt")));
    clickChild(&form, "BtnOk");
    QCOMPARE(results.size(), 1);
    // With the minimise option selected OK sends 0; after choosing rdBtnClose it sends 1.
    QCOMPARE(results.takeFirst().at(0).toInt(), 0);
    // Closing is the home window's part.
    QVERIFY(form.isVisible());

    QTest::mouseClick(form.findChild<QRadioButton *>(QStringLiteral("rdBtnClose")), Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, 8));
    clickChild(&form, "BtnOk");
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.takeFirst().at(0).toInt(), 1);
}

void TestCloseAbout::closeButtonSendsNothingAndKeepsChoice()
{
    setConfigValue(QStringLiteral("autoLive"), QStringLiteral("1"));
    CloseMsgForm form;
    QSignalSpy results(&form, &CloseMsgForm::SigCloseRes);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The close option is picked without a click, so only the box toggle below is stored.
    form.findChild<QRadioButton *>(QStringLiteral("rdBtnClose"))->setChecked(true);
    QTest::mouseClick(box(form), Qt::LeftButton, Qt::NoModifier, QPoint(8, box(form)->height() / 2));
    // BtnClose hides the prompt without emitting SigCloseRes, yet the untick before it has already
    // stored 0.
    clickChild(&form, "BtnClose");
    QVERIFY(!form.isVisible());
    QVERIFY(results.isEmpty());
    QCOMPARE(configValue(QStringLiteral("autoLive")), QStringLiteral("0"));

    form.show();
    form.handleAutoLive();
    // The close choice made before hiding is still selected, so the next OK sends 1.
    QVERIFY(form.findChild<QRadioButton *>(QStringLiteral("rdBtnClose"))->isChecked());
    clickChild(&form, "BtnOk");
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().at(0).toInt(), 1);
}

void TestCloseAbout::escapeKeepsPrompt()
{
    CloseMsgForm form;
    AboutUsForm about;
    // Escape must leave both the prompt and the about window shown.
    for (QWidget *window : {static_cast<QWidget *>(&form), static_cast<QWidget *>(&about)}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(window->isVisible());
    }
}

void TestCloseAbout::aboutShowsVersion()
{
    AboutUsForm about;
    const QString version = zorv::ServerContext::instance()->getShowVersion();
    QVERIFY(!version.isEmpty());
    // The label carries the version from ServerContext inside fixed text around it.
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("label_3"))->text(), QStringLiteral("(版本号V%1)").arg(version));
    QCOMPARE(about.windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(about.size(), QSize(630, 520));
    // The callback acts on the dialog while it runs; BtnClose ends it with Rejected and hides the
    // window.
    const int result = execAnswering(&about, [](QWidget *dialog) {
        QVERIFY(saveDialogShot(dialog, QStringLiteral("menu-about")));
        // The logo area shows the product mark, not a flat stand-in.
        QVERIFY(kavolo::test::showsProductMark(
            kavolo::test::grabWindowArea(dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))), 60));
        clickChild(dialog, "BtnClose");
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!about.isVisible());
}

QTEST_MAIN(TestCloseAbout)
#include "tst_closeabout.moc"
