/*
 * Checks the zorv stylesheet builders for the replay-type buttons. rePlayTypeOptionStyle gives a
 * hover rule followed by a normal rule, with five tabs between declarations, and only the normal
 * text colour depends on `selected`. rePlayTypeButtonStyle is compared character for character
 * with a filled template. The last test sets the sheets on real buttons to show that the rules
 * match only by object name and pin the button's size.
 */
#include <QtTest>

#include <QPushButton>

#include "playback/replaystyles.h"

class TestReplayStyles : public QObject
{
    Q_OBJECT

private slots:
    void optionStyle_data();
    void optionStyle();
    void optionStylesDifferOnlyInTheNormalColour();
    void buttonStyleIsTheFilledTemplate();
    void rulesReachOnlyTheNamedButton();
};

// Each row pairs a button name and selection state with the normal rule's text colour: green when
// selected, white when not. The hover colour is the same green in every row.
void TestReplayStyles::optionStyle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("colour");
    QTest::newRow("btnMajor selected") << "btnMajor" << true << "rgba(16,249,193,1)";
    QTest::newRow("btnMajor unselected") << "btnMajor" << false << "rgba(255,255,255,1)";
    QTest::newRow("btnAssistantO selected") << "btnAssistantO" << true << "rgba(16,249,193,1)";
    QTest::newRow("btnAssistantT unselected") << "btnAssistantT" << false << "rgba(255,255,255,1)";
}

void TestReplayStyles::optionStyle()
{
    QFETCH(QString, name);
    QFETCH(bool, selected);
    QFETCH(QString, colour);
    // Every declaration is followed by exactly five tabs, and QCOMPARE checks exact string
    // equality, so the count has to match the builder's output.
    const QString tabs(5, QLatin1Char('\t'));
    const QString sheet = zorv::rePlayTypeOptionStyle(name, selected);

    const QString expected = QStringLiteral("QPushButton#") + name + QStringLiteral(":hover{") + tabs
        + QStringLiteral("color:rgba(16,249,193,1);") + tabs + QStringLiteral("}") + tabs
        + QStringLiteral("QPushButton#") + name + QStringLiteral("{") + tabs
        + QStringLiteral("max-width:65px;") + tabs + QStringLiteral("min-width:65px;") + tabs
        + QStringLiteral("max-height:30px;") + tabs + QStringLiteral("min-height:30px;") + tabs
        + QStringLiteral("background-color: transparent;") + tabs + QStringLiteral("font-size:11px;") + tabs
        + QStringLiteral("font-family:微软雅黑;") + tabs + QStringLiteral("line-height:22px;") + tabs
        + QStringLiteral("color:") + colour + QStringLiteral(";") + tabs + QStringLiteral("opacity:1;") + tabs
        + QStringLiteral("}");
    QCOMPARE(sheet, expected);
    QVERIFY(sheet.startsWith(QStringLiteral("QPushButton#") + name + QStringLiteral(":hover{") + tabs
                             + QStringLiteral("color:rgba(16,249,193,1);")));
    QVERIFY(sheet.endsWith(QStringLiteral("color:") + colour + QStringLiteral(";") + tabs
                           + QStringLiteral("opacity:1;") + tabs + QStringLiteral("}")));
}

void TestReplayStyles::optionStylesDifferOnlyInTheNormalColour()
{
    QString selected = zorv::rePlayTypeOptionStyle(QStringLiteral("btnMajor"), true);
    const QString unselected = zorv::rePlayTypeOptionStyle(QStringLiteral("btnMajor"), false);
    QVERIFY(selected != unselected);
    // The hover rule's green comes first, so lastIndexOf finds the normal rule's colour. Replacing
    // those 18 characters with white should turn the selected sheet into the unselected one.
    const int last = selected.lastIndexOf(QStringLiteral("rgba(16,249,193,1)"));
    selected.replace(last, int(qstrlen("rgba(16,249,193,1)")), QStringLiteral("rgba(255,255,255,1)"));
    QCOMPARE(selected, unselected);
    // The hover rule stays green either way.
    QCOMPARE(unselected.count(QStringLiteral("rgba(16,249,193,1)")), 1);
}

void TestReplayStyles::buttonStyleIsTheFilledTemplate()
{
    // This template uses runs of seven tabs, and nine inside the hover block, unlike the option
    // style's five. The size is 69x24 with a 12px corner radius.
    const QString expected = QStringLiteral(
        "QPushButton#btnRePlayType{min-width:69px;\t\t\t\t\t\t\tmax-width:69px;min-height:24px;\t\t\t\t\t\t\t"
        "max-height:24px;font-size:11px;\t\t\t\t\t\t\tfont-family:微软雅黑;\t\t\t\t\t\t\tline-height:22px;"
        "\t\t\t\t\t\t\tcolor:rgba(192,196,204,1);\t\t\t\t\t\t\topacity:1;\t\t\t\t\t\t\tborder-radius:12px;"
        "\t\t\t\t\t\t\t}\t\t\t\t\t\t\tQPushButton#btnRePlayType:hover\t\t\t\t\t\t\t{\t\t\t\t\t\t\t\t\t"
        "background:rgba(16,249,193,1);\t\t\t\t\t\t\t\t\tcolor:rgba(255,255,255,1);\t\t\t\t\t\t\t}");
    QCOMPARE(zorv::rePlayTypeButtonStyle(QStringLiteral("btnRePlayType")), expected);
    // "%10" is a marker of its own: no stray "0" after the hover colour.
    QVERIFY(!expected.contains(QStringLiteral("btnRePlayType0")));
}

// The rules select by object name: a button of another name keeps Qt's own
// look, the named one takes the sheet's size.
void TestReplayStyles::rulesReachOnlyTheNamedButton()
{
    // `host` is the parent of every button, so the buttons are deleted with it when the stack
    // frame ends.
    QWidget host;
    auto named = new QPushButton(QStringLiteral("授课回放"), &host);
    named->setObjectName(QStringLiteral("btnMajor"));
    auto other = new QPushButton(QStringLiteral("授课回放"), &host);
    other->setObjectName(QStringLiteral("btnMajorX"));
    // The size hint is taken before any sheet is set, so it can be compared afterwards.
    const QSize otherDefault = other->sizeHint();
    named->setStyleSheet(zorv::rePlayTypeOptionStyle(QStringLiteral("btnMajor"), true));
    // This button gets a sheet whose selectors name btnMajor. The ID selector needs the exact
    // object name, so btnMajorX must not match.
    other->setStyleSheet(zorv::rePlayTypeOptionStyle(QStringLiteral("btnMajor"), true));
    // ensurePolished applies the style sheet now, so the sizes can be read without showing the
    // widgets.
    named->ensurePolished();
    other->ensurePolished();
    // The sheet fixes the contents box at 65x30; the button's frame adds the
    // same on both axes.
    QCOMPARE(named->minimumSize(), named->maximumSize());
    QVERIFY(named->minimumWidth() >= 65);
    // Width and height grow by the same frame: for example, a minimum width of 65+d means a
    // minimum height of 30+d.
    QCOMPARE(named->minimumWidth() - 65, named->minimumHeight() - 30);
    QCOMPARE(other->sizeHint(), otherDefault);
    // An unmatched button keeps Qt's default minimum of 0x0.
    QCOMPARE(other->minimumSize(), QSize(0, 0));

    // The toggle's sheet is built from its own object name, so its rules select it. Min and max
    // become 69x24 plus the frame.
    auto toggle = new QPushButton(&host);
    toggle->setObjectName(QStringLiteral("btnRePlayType"));
    toggle->setStyleSheet(zorv::rePlayTypeButtonStyle(toggle->objectName()));
    toggle->ensurePolished();
    QCOMPARE(toggle->minimumSize(), toggle->maximumSize());
    QVERIFY(toggle->minimumWidth() >= 69);
    QCOMPARE(toggle->minimumWidth() - 69, toggle->minimumHeight() - 24);
}

QTEST_MAIN(TestReplayStyles)
#include "tst_replaystyles.moc"
