/*
 * Builds the ordinary and the primary replay form from their generated setupUi on a bare QFrame,
 * and compares what comes out with the forms' expected structure: frame settings, each record
 * member's name, class and holder, size limits, starting texts, the main grid's cells, stacking
 * and popup-row orders, control ranges and focus, and selected style sheets. BuiltForm creates one
 * form per row and finds objects by a name that must be unique. holderName,
 * widgetChildrenInStackingOrder and boxItemNames turn the object tree into strings that QCOMPARE
 * can check. Nearly every test is data driven on a Form column; memberObjects_data keeps its two
 * forms alive in members because its rows hold raw pointers into them.
 */
#include <QtTest>

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>

#include <memory>

#include "common/inheritedslider.h"
#include "playback/playbackresources.h"
#include "ui_liverecplayerframe.h"
#include "ui_liverecprimaryclass.h"

namespace {

// QWIDGETSIZE_MAX, the value Qt reports for an unlimited width or height, used for every unbounded
// side in widgetSizes_data.
constexpr int kMax = QWIDGETSIZE_MAX;

// Picks which generated form a row builds. It is registered with Q_DECLARE_METATYPE so it can be a
// test-data column.
enum class Form { Ordinary, Primary };

// One form built on a bare, unnamed frame, as the replay frames build theirs.
struct BuiltForm
{
    // Declared first, so the frame exists when the constructor runs setupUi. Only the chosen
    // record is set up; the other keeps the null pointers its {} initialisation gives it.
    std::unique_ptr<QFrame> frame = std::make_unique<QFrame>();
    Ui::LiveRecPlayerFrame ordinary{};
    Ui::LiveRecPrimaryClass primary{};

    // Registers the playback resources before setupUi, so the icons and style-sheet urls the form
    // sets find their pictures.
    explicit BuiltForm(Form form)
    {
        zorv::initPlaybackResources();
        if (form == Form::Ordinary)
            ordinary.setupUi(frame.get());
        else
            primary.setupUi(frame.get());
    }

    // Searches the whole frame and returns null both when no object has this name and when several
    // do, so a duplicated name fails the caller's QVERIFY instead of quietly picking one.
    QObject *find(const QString &name) const
    {
        const QList<QObject *> found = frame->findChildren<QObject *>(name);
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Returns null when the name is missing, duplicated, or held by an object of another class.
    template<typename T>
    T *get(const char *name) const
    {
        return qobject_cast<T *>(find(QString::fromLatin1(name)));
    }
};

// The object that holds an object: the widget parent of a widget, the widget
// or enclosing layout of a layout.
QString holderName(QObject *object)
{
    // A widget's holder is its parent widget, even when a layout places it. For a layout it is the
    // widget it is set on or the layout it was added to, e.g. gridLayout_pos gives
    // verticalLayout_7. The result is empty when there is no parent.
    if (auto widget = qobject_cast<QWidget *>(object))
        return widget->parentWidget() ? widget->parentWidget()->objectName() : QString();
    return object->parent() ? object->parent()->objectName() : QString();
}

// Skips non-widget children such as layouts, so the list holds only sibling widgets in the order
// stackingOrders compares.
QStringList widgetChildrenInStackingOrder(QWidget *parent)
{
    QStringList names;
    for (QObject *child : parent->children()) {
        if (child->isWidgetType())
            names << child->objectName();
    }
    return names;
}

// Lists only items that are widgets, in layout order; spacers and nested layouts have no widget
// and are left out.
QStringList boxItemNames(QLayout *layout)
{
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            names << widget->objectName();
    }
    return names;
}

} // namespace

// Must stay at global scope, so that QTest::addColumn<Form> and QFETCH can carry the enum in a
// QVariant.
Q_DECLARE_METATYPE(Form)

class TestReplayForms : public QObject
{
    Q_OBJECT

private slots:
    void frameSetUp_data();
    void frameSetUp();
    void namedFrameKeepsItsName_data();
    void namedFrameKeepsItsName();

    void memberObjects_data();
    void memberObjects();
    void widgetSizes_data();
    void widgetSizes();
    void ordinaryOnlyObjectsAreAbsentFromThePrimaryForm();

    void initialTexts_data();
    void initialTexts();

    void mainGrid_data();
    void mainGrid();
    void stackingOrders_data();
    void stackingOrders();
    void popupRowOrder_data();
    void popupRowOrder();

    void controlsAndFocus_data();
    void controlsAndFocus();
    void primaryVolumeSliderIsPlacedByGeometry();
    void primaryEndTextTakesItsMinimumSize();

    void styleSheets_data();
    void styleSheets();

private:
    // The forms whose record members the rows of memberObjects point into.
    std::unique_ptr<BuiltForm> m_form;
    std::unique_ptr<BuiltForm> m_primaryForm;
};

void TestReplayForms::frameSetUp_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("sheet");
    // Only the ordinary frame has its own sheet, and it selects the frame by the name setupUi
    // gives it; the primary frame's sheet is empty.
    QTest::newRow("ordinary") << Form::Ordinary << "LiveRecPlayerFrame" << QSize(1211, 707)
                              << "#LiveRecPlayerFrame{\nbackground:transparent;\n}";
    QTest::newRow("primary") << Form::Primary << "LiveRecPrimaryClass" << QSize(1211, 756) << QString();
}

void TestReplayForms::frameSetUp()
{
    QFETCH(Form, form);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QString, sheet);
    const BuiltForm built(form);
    // The frame had no name, so setupUi gave it the form's name. namedFrameKeepsItsName checks
    // that a name set beforehand is kept.
    QCOMPARE(built.frame->objectName(), name);
    QCOMPARE(built.frame->size(), size);
    QCOMPARE(built.frame->windowTitle(), QStringLiteral("Frame"));
    QVERIFY(built.frame->hasMouseTracking());
    QCOMPARE(built.frame->styleSheet(), sheet);
    // The frame holds rootWidget alone, edge to edge.
    QLayout *outer = built.frame->layout();
    QVERIFY(outer);
    QCOMPARE(outer->objectName(), QStringLiteral("horizontalLayout_3"));
    QCOMPARE(boxItemNames(outer), QStringList{QStringLiteral("rootWidget")});
    QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
}

void TestReplayForms::namedFrameKeepsItsName_data()
{
    QTest::addColumn<Form>("form");
    QTest::newRow("ordinary") << Form::Ordinary;
    QTest::newRow("primary") << Form::Primary;
}

// The Ui record is a local that goes out of scope after setupUi. The widgets it built belong to
// the frame, so only the frame's name is checked afterwards.
void TestReplayForms::namedFrameKeepsItsName()
{
    QFETCH(Form, form);
    zorv::initPlaybackResources();
    QFrame frame;
    frame.setObjectName(QStringLiteral("replayFrame"));
    if (form == Form::Ordinary) {
        Ui::LiveRecPlayerFrame ui;
        ui.setupUi(&frame);
    } else {
        Ui::LiveRecPrimaryClass ui;
        ui.setupUi(&frame);
    }
    QCOMPARE(frame.objectName(), QStringLiteral("replayFrame"));
}

// Every widget and layout of the record: found exactly once by its name, the
// very object the record points to, of its class and in its place.
void TestReplayForms::memberObjects_data()
{
    // Each row holds the record's own pointer, the member identifier as expected object name, the
    // expected class, and the name of the holder as holderName reports it.
    QTest::addColumn<QObject *>("member");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("holder");

    // Replaces any form held from before. The rows below take their pointers from this form, and
    // it stays alive until memberObjects has run every row.
    m_form = std::make_unique<BuiltForm>(Form::Ordinary);
    {
        const Ui::LiveRecPlayerFrame &ui = m_form->ordinary;
// #member turns the record field into a string, so each row expects the object's name to equal its
// member identifier. The "ordinary " prefix keeps the row names apart from the primary rows.
#define ROW(member, cls, parent) \
    QTest::newRow("ordinary " #member) << static_cast<QObject *>(ui.member) << #member << cls << parent
        ROW(horizontalLayout_3, "QHBoxLayout", "LiveRecPlayerFrame");
        ROW(rootWidget, "QWidget", "LiveRecPlayerFrame");
        ROW(mainlayout, "QGridLayout", "rootWidget");
        ROW(player, "QWidget", "rootWidget");
        ROW(gridLayout_2, "QGridLayout", "player");
        ROW(mainWidget, "QWidget", "rootWidget");
        ROW(_2, "QGridLayout", "mainWidget");
        ROW(widgetRightCtr, "QWidget", "mainWidget");
        ROW(horizontalLayout_13, "QHBoxLayout", "widgetRightCtr");
        ROW(BtnRightCtr, "QPushButton", "widgetRightCtr");
        ROW(replayWidget, "QWidget", "mainWidget");
        ROW(horizontalLayout_11, "QHBoxLayout", "replayWidget");
        ROW(videoLoading, "QLabel", "replayWidget");
        ROW(btnPlayAgain, "QPushButton", "replayWidget");
        ROW(label_Over, "QLabel", "replayWidget");
        ROW(topControlWidget, "QWidget", "rootWidget");
        ROW(horizontalLayout_2, "QHBoxLayout", "topControlWidget");
        ROW(widgetTeIn, "QWidget", "topControlWidget");
        ROW(verticalLayout_11, "QVBoxLayout", "widgetTeIn");
        ROW(teachInfoWidget_2, "QWidget", "widgetTeIn");
        ROW(horizontalLayout_27, "QHBoxLayout", "teachInfoWidget_2");
        ROW(widget_22, "QWidget", "teachInfoWidget_2");
        ROW(horizontalLayout_28, "QHBoxLayout", "widget_22");
        ROW(MajorName, "QLabel", "widget_22");
        ROW(widget_23, "QWidget", "teachInfoWidget_2");
        ROW(horizontalLayout_29, "QHBoxLayout", "widget_23");
        ROW(MajorFlowerImg, "QLabel", "widget_23");
        ROW(MajorFlowerNum, "QLabel", "widget_23");
        ROW(reportGeneration, "QWidget", "rootWidget");
        ROW(horizontalLayout_8, "QHBoxLayout", "reportGeneration");
        ROW(widget_7, "QWidget", "reportGeneration");
        ROW(verticalLayout_5, "QVBoxLayout", "widget_7");
        ROW(btnReportGen, "QPushButton", "widget_7");
        ROW(rightWidget, "QWidget", "rootWidget");
        ROW(verticalLayout, "QVBoxLayout", "rightWidget");
        ROW(teachVideo, "QWidget", "rightWidget");
        ROW(verticalLayout_2, "QVBoxLayout", "teachVideo");
        // A layout nested in another layout reports that layout, not teachVideo, as its holder.
        ROW(horizontalLayout_5, "QHBoxLayout", "verticalLayout_2");
        ROW(widget, "QWidget", "teachVideo");
        ROW(horizontalLayout, "QHBoxLayout", "widget");
        ROW(flowerIMG, "QLabel", "widget");
        ROW(flowerNum, "QLabel", "widget");
        ROW(widget_2, "QWidget", "teachVideo");
        ROW(horizontalLayout_4, "QHBoxLayout", "widget_2");
        ROW(teacherName, "QLabel", "widget_2");
        ROW(notificationWidget, "QWidget", "rightWidget");
        ROW(horizontalLayout_6, "QHBoxLayout", "notificationWidget");
        ROW(widget_3, "QWidget", "notificationWidget");
        // Held directly by notificationWidget, next to widget_3 rather than inside it.
        ROW(invUsrIMG, "QLabel", "notificationWidget");
        ROW(invUsrName, "QLabel", "notificationWidget");
        ROW(invShowHidenBtn, "QPushButton", "notificationWidget");
        ROW(usrVideoWidget, "QWidget", "rightWidget");
        ROW(usrVideoLayout, "QGridLayout", "usrVideoWidget");
        ROW(widget_5, "QWidget", "usrVideoWidget");
        ROW(verticalLayout_7, "QVBoxLayout", "widget_5");
        ROW(gridLayout_pos, "QGridLayout", "verticalLayout_7");
        ROW(webViewWidget, "QWidget", "rightWidget");
        ROW(videoContrl, "QWidget", "rootWidget");
        ROW(bottomlayout, "QHBoxLayout", "videoContrl");
        ROW(playAndPauseBtn, "QPushButton", "videoContrl");
        ROW(widget_18, "QWidget", "videoContrl");
        ROW(timeLabel, "QLabel", "videoContrl");
        ROW(widget_16, "QWidget", "videoContrl");
        // Checked as the subclass: metaObject reports the most derived class, so a plain QSlider
        // here would fail the row.
        ROW(seekControl, "InheritedSlider", "videoContrl");
        ROW(widget_17, "QWidget", "videoContrl");
        ROW(durationLabel, "QLabel", "videoContrl");
        ROW(widget_14, "QWidget", "videoContrl");
        ROW(audioBtn, "QPushButton", "videoContrl");
        ROW(btnRePlayType, "QPushButton", "videoContrl");
        ROW(streamControlBtn, "QPushButton", "videoContrl");
        ROW(speedControlBtn, "QPushButton", "videoContrl");
        ROW(fullScreenBtn, "QPushButton", "videoContrl");
        ROW(audioStreamWidget, "QWidget", "rootWidget");
        ROW(horizontalLayout_9, "QHBoxLayout", "audioStreamWidget");
        ROW(widget_9, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_4, "QVBoxLayout", "widget_9");
        ROW(widgetSkip, "QWidget", "widget_9");
        ROW(verticalLayout_9, "QVBoxLayout", "widgetSkip");
        ROW(widMinTestP, "QWidget", "widgetSkip");
        ROW(horizontalLayout_14, "QHBoxLayout", "widMinTestP");
        ROW(widMinTest, "QWidget", "widMinTestP");
        ROW(horizontalLayout_15, "QHBoxLayout", "widMinTest");
        ROW(widgetSkipP, "QWidget", "widgetSkip");
        ROW(verticalLayout_10, "QVBoxLayout", "widgetSkipP");
        ROW(widget_10, "QWidget", "widgetSkipP");
        ROW(horizontalLayout_12, "QHBoxLayout", "widget_10");
        ROW(BtnCloseSkip, "QPushButton", "widget_10");
        ROW(widget_8, "QWidget", "widgetSkipP");
        ROW(horizontalLayout_10, "QHBoxLayout", "widget_8");
        ROW(label_lastTime, "QLabel", "widget_8");
        ROW(pbtnJump, "QPushButton", "widget_8");
        ROW(audioSlider, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_8, "QVBoxLayout", "audioSlider");
        ROW(widVolum, "QWidget", "audioSlider");
        ROW(horizontalLayout_7, "QHBoxLayout", "widVolum");
        ROW(volumSlider, "QSlider", "widVolum");
        ROW(widget_6, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_13, "QVBoxLayout", "widget_6");
        ROW(widRePlayType, "QWidget", "widget_6");
        ROW(verticalLayout_16, "QVBoxLayout", "widRePlayType");
        ROW(btnAssistantO, "QPushButton", "widRePlayType");
        ROW(btnMajor, "QPushButton", "widRePlayType");
        ROW(btnAssistantT, "QPushButton", "widRePlayType");
        ROW(streamControl, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_3, "QVBoxLayout", "streamControl");
        ROW(widRate, "QWidget", "streamControl");
        ROW(verticalLayout_14, "QVBoxLayout", "widRate");
        ROW(srcBtn, "QPushButton", "widRate");
        ROW(hdBtn, "QPushButton", "widRate");
        ROW(sdBtn, "QPushButton", "widRate");
        ROW(ldBtn, "QPushButton", "widRate");
        ROW(speedControl, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_6, "QVBoxLayout", "speedControl");
        ROW(widSpeed, "QWidget", "speedControl");
        ROW(verticalLayout_15, "QVBoxLayout", "widSpeed");
        ROW(speed2_0, "QPushButton", "widSpeed");
        ROW(speed1_5, "QPushButton", "widSpeed");
        ROW(speed1_0, "QPushButton", "widSpeed");
        ROW(widget_4, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_12, "QVBoxLayout", "widget_4");
        ROW(audioBtn_3, "QPushButton", "widget_4");
#undef ROW
    }

    // Kept alive beside the ordinary form while the rows are checked.
    m_primaryForm = std::make_unique<BuiltForm>(Form::Primary);
    {
        const Ui::LiveRecPrimaryClass &ui = m_primaryForm->primary;
#define ROW(member, cls, parent) \
    QTest::newRow("primary " #member) << static_cast<QObject *>(ui.member) << #member << cls << parent
        // Same macro shape as above, with a "primary " row prefix and the primary record.
        ROW(horizontalLayout_3, "QHBoxLayout", "LiveRecPrimaryClass");
        ROW(rootWidget, "QWidget", "LiveRecPrimaryClass");
        ROW(mainlayout, "QGridLayout", "rootWidget");
        ROW(videoContrl, "QWidget", "rootWidget");
        ROW(verticalLayout_13, "QVBoxLayout", "videoContrl");
        // In the primary form widget_6 sits in the bar and holds the seek slider. In the ordinary
        // form it is a popup column of audioStreamWidget.
        ROW(widget_6, "QWidget", "videoContrl");
        ROW(horizontalLayout_7, "QHBoxLayout", "widget_6");
        ROW(seekControl, "InheritedSlider", "widget_6");
        ROW(widget_11, "QWidget", "videoContrl");
        ROW(horizontalLayout_16, "QHBoxLayout", "widget_11");
        ROW(playAndPauseBtn, "QPushButton", "widget_11");
        ROW(widget_18, "QWidget", "widget_11");
        ROW(timeLabel, "QLabel", "widget_11");
        ROW(label, "QLabel", "widget_11");
        ROW(durationLabel, "QLabel", "widget_11");
        ROW(speedControlBtn, "QPushButton", "widget_11");
        ROW(widget_15, "QWidget", "widget_11");
        ROW(streamControlBtn, "QPushButton", "widget_11");
        ROW(widget_19, "QWidget", "widget_11");
        ROW(audioBtn, "QPushButton", "widget_11");
        ROW(fullScreenBtn, "QPushButton", "widget_11");
        ROW(mainWidget, "QWidget", "rootWidget");
        ROW(_2, "QGridLayout", "mainWidget");
        ROW(widgetRightCtr, "QWidget", "mainWidget");
        ROW(horizontalLayout_13, "QHBoxLayout", "widgetRightCtr");
        ROW(BtnRightCtr, "QPushButton", "widgetRightCtr");
        ROW(replayWidget, "QWidget", "mainWidget");
        ROW(verticalLayout_16, "QVBoxLayout", "replayWidget");
        ROW(widget_12, "QWidget", "replayWidget");
        ROW(horizontalLayout_11, "QHBoxLayout", "widget_12");
        ROW(videoLoading, "QLabel", "widget_12");
        ROW(widget_10, "QWidget", "widget_12");
        ROW(verticalLayout_17, "QVBoxLayout", "widget_10");
        ROW(widget_13, "QWidget", "widget_10");
        ROW(verticalLayout_18, "QVBoxLayout", "widget_13");
        ROW(label_Over, "QLabel", "widget_13");
        ROW(widget_14, "QWidget", "widget_10");
        ROW(horizontalLayout_12, "QHBoxLayout", "widget_14");
        ROW(btnOut, "QPushButton", "widget_14");
        ROW(btnPlayAgain, "QPushButton", "widget_14");
        ROW(reportGeneration, "QWidget", "rootWidget");
        ROW(horizontalLayout_8, "QHBoxLayout", "reportGeneration");
        ROW(widget_7, "QWidget", "reportGeneration");
        ROW(verticalLayout_5, "QVBoxLayout", "widget_7");
        ROW(btnReportGen, "QPushButton", "widget_7");
        ROW(player, "QWidget", "rootWidget");
        ROW(gridLayout_2, "QGridLayout", "player");
        ROW(topControlWidget, "QWidget", "rootWidget");
        ROW(horizontalLayout_2, "QHBoxLayout", "topControlWidget");
        ROW(widgetTeIn, "QWidget", "topControlWidget");
        ROW(verticalLayout_11, "QVBoxLayout", "widgetTeIn");
        ROW(teachInfoWidget_2, "QWidget", "widgetTeIn");
        ROW(horizontalLayout_27, "QHBoxLayout", "teachInfoWidget_2");
        ROW(widget_22, "QWidget", "teachInfoWidget_2");
        ROW(horizontalLayout_28, "QHBoxLayout", "widget_22");
        ROW(MajorName, "QLabel", "widget_22");
        ROW(widget_23, "QWidget", "teachInfoWidget_2");
        ROW(horizontalLayout_29, "QHBoxLayout", "widget_23");
        ROW(MajorFlowerImg, "QLabel", "widget_23");
        ROW(MajorFlowerNum, "QLabel", "widget_23");
        ROW(rightWidget, "QWidget", "rootWidget");
        ROW(verticalLayout, "QVBoxLayout", "rightWidget");
        ROW(teachVideo, "QWidget", "rightWidget");
        ROW(verticalLayout_2, "QVBoxLayout", "teachVideo");
        ROW(notificationWidget, "QWidget", "rightWidget");
        ROW(horizontalLayout_6, "QHBoxLayout", "notificationWidget");
        ROW(widget_3, "QWidget", "notificationWidget");
        ROW(invUsrIMG, "QLabel", "notificationWidget");
        ROW(invUsrName, "QLabel", "notificationWidget");
        ROW(invShowHidenBtn, "QPushButton", "notificationWidget");
        ROW(usrVideoWidget, "QWidget", "rightWidget");
        ROW(usrVideoLayout, "QGridLayout", "usrVideoWidget");
        ROW(widget_5, "QWidget", "usrVideoWidget");
        ROW(verticalLayout_7, "QVBoxLayout", "widget_5");
        ROW(gridLayout_pos, "QGridLayout", "verticalLayout_7");
        ROW(webViewWidget, "QWidget", "rightWidget");
        ROW(audioStreamWidget, "QWidget", "rootWidget");
        ROW(horizontalLayout_9, "QHBoxLayout", "audioStreamWidget");
        ROW(widget_9, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_4, "QVBoxLayout", "widget_9");
        ROW(widgetSkip, "QWidget", "widget_9");
        ROW(verticalLayout_9, "QVBoxLayout", "widgetSkip");
        ROW(widMinTestP, "QWidget", "widgetSkip");
        ROW(horizontalLayout_14, "QHBoxLayout", "widMinTestP");
        ROW(widMinTest, "QWidget", "widMinTestP");
        ROW(horizontalLayout_15, "QHBoxLayout", "widMinTest");
        ROW(widgetSkipP, "QWidget", "widgetSkip");
        ROW(verticalLayout_10, "QVBoxLayout", "widgetSkipP");
        ROW(widget_8, "QWidget", "widgetSkipP");
        ROW(horizontalLayout_10, "QHBoxLayout", "widget_8");
        ROW(label_lastTime, "QLabel", "widget_8");
        ROW(pbtnJump, "QPushButton", "widget_8");
        // In the primary form BtnCloseSkip shares widget_8 with the jump button, while in the
        // ordinary form it sits in widget_10.
        ROW(BtnCloseSkip, "QPushButton", "widget_8");
        ROW(speedControl, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_6, "QVBoxLayout", "speedControl");
        ROW(widSpeed, "QWidget", "speedControl");
        ROW(verticalLayout_15, "QVBoxLayout", "widSpeed");
        ROW(speed0_8, "QPushButton", "widSpeed");
        ROW(speed1_0, "QPushButton", "widSpeed");
        ROW(speed1_2, "QPushButton", "widSpeed");
        ROW(speed1_5, "QPushButton", "widSpeed");
        ROW(speed2_0, "QPushButton", "widSpeed");
        ROW(streamControl, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_3, "QVBoxLayout", "streamControl");
        ROW(widRate, "QWidget", "streamControl");
        ROW(verticalLayout_14, "QVBoxLayout", "widRate");
        ROW(srcBtn, "QPushButton", "widRate");
        ROW(hdBtn, "QPushButton", "widRate");
        ROW(sdBtn, "QPushButton", "widRate");
        ROW(ldBtn, "QPushButton", "widRate");
        ROW(audioSlider, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_8, "QVBoxLayout", "audioSlider");
        ROW(widVolum, "QWidget", "audioSlider");
        // Unlike the ordinary form, no layout row is listed for widVolum;
        // primaryVolumeSliderIsPlacedByGeometry checks that the panel has none.
        ROW(volumSlider, "QSlider", "widVolum");
        ROW(widget_4, "QWidget", "audioStreamWidget");
        ROW(verticalLayout_12, "QVBoxLayout", "widget_4");
        ROW(audioBtn_3, "QPushButton", "widget_4");
#undef ROW
    }
}

void TestReplayForms::memberObjects()
{
    QFETCH(QObject *, member);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, holder);
    // A null pointer means setupUi never created this member.
    QVERIFY(member);
    QCOMPARE(member->objectName(), name);
    QCOMPARE(QString::fromLatin1(member->metaObject()->className()), className);
    // The holder check pins the object to its place in the tree, so moving a widget to another
    // container fails this row even with its name and class unchanged.
    QCOMPARE(holderName(member), holder);
    // Unique within its form: code and style sheets select by this name.
    QObject *top = member;
    // Climbs to the frame, so uniqueness is checked across the whole form and not just under the
    // holder.
    while (top->parent())
        top = top->parent();
    QCOMPARE(top->findChildren<QObject *>(name).size(), 1);
}

// Size limits as the forms set them, before any style sheet is applied.
void TestReplayForms::widgetSizes_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // Row names join the form and the widget, so the same widget in both forms gets two distinct
    // rows.
    const auto row = [](Form form, const char *name, QSize minimum, QSize maximum) {
        QTest::addRow("%s %s", form == Form::Ordinary ? "ordinary" : "primary", name)
            << form << QString::fromLatin1(name) << minimum << maximum;
    };
    const auto fixed = [&](Form form, const char *name, int w, int h) {
        row(form, name, QSize(w, h), QSize(w, h));
    };
    // Leaves the width free: fixedHeight(o, "videoContrl", 48) expects minimum (0, 48) and maximum
    // (16777215, 48). fixedWidth does the same for the width.
    const auto fixedHeight = [&](Form form, const char *name, int h) {
        row(form, name, QSize(0, h), QSize(kMax, h));
    };
    const auto fixedWidth = [&](Form form, const char *name, int w) {
        row(form, name, QSize(w, 0), QSize(w, kMax));
    };
    // Limits that both forms share. widget_18's width is the one value in this loop that depends
    // on the form: 22 in the ordinary form, 16 in the primary.
    for (Form form : {Form::Ordinary, Form::Primary}) {
        fixedHeight(form, "widgetTeIn", 40);
        row(form, "teachInfoWidget_2", QSize(0, 20), QSize(kMax, kMax));
        row(form, "widget_22", QSize(120, 38), QSize(220, 38));
        row(form, "MajorName", QSize(120, 20), QSize(200, 28));
        fixed(form, "widget_23", 100, 38);
        fixed(form, "MajorFlowerImg", 20, 20);
        row(form, "MajorFlowerNum", QSize(50, 20), QSize(50, 28));
        fixed(form, "BtnRightCtr", 26, 52);
        row(form, "rightWidget", QSize(232, 0), QSize(kMax, kMax));
        row(form, "teachVideo", QSize(230, 177), QSize(kMax, kMax));
        fixedHeight(form, "widgetSkip", 160);
        row(form, "widMinTestP", QSize(200, 55), QSize(390, 55));
        row(form, "widgetSkipP", QSize(0, 80), QSize(kMax, kMax));
        fixed(form, "widget_8", 344, 40);
        fixed(form, "label_lastTime", 250, 36);
        fixed(form, "pbtnJump", 89, 36);
        fixed(form, "BtnCloseSkip", 30, 30);
        row(form, "speedControl", QSize(48, 200), QSize(48, kMax));
        row(form, "audioBtn", QSize(32, 32), QSize(39, 39));
        row(form, "fullScreenBtn", QSize(0, 0), QSize(kMax, kMax));
        fixedWidth(form, "widget_18", form == Form::Ordinary ? 22 : 16);
    }

    const Form o = Form::Ordinary;
    fixedHeight(o, "videoContrl", 48);
    fixed(o, "playAndPauseBtn", 29, 29);
    fixedWidth(o, "widget_16", 9);
    fixedWidth(o, "widget_17", 9);
    fixedWidth(o, "widget_14", 23);
    fixed(o, "btnRePlayType", 69, 24);
    fixed(o, "streamControlBtn", 48, 44);
    fixed(o, "speedControlBtn", 48, 44);
    fixed(o, "replayWidget", 300, 180);
    fixed(o, "widget", 75, 30);
    fixed(o, "flowerIMG", 20, 20);
    row(o, "flowerNum", QSize(35, 20), QSize(35, 28));
    row(o, "widget_2", QSize(120, 30), QSize(200, 30));
    row(o, "teacherName", QSize(120, 20), QSize(200, 28));
    fixed(o, "widget_10", 360, 35);
    row(o, "audioSlider", QSize(40, 200), QSize(40, kMax));
    fixed(o, "widVolum", 37, 162);
    fixed(o, "volumSlider", 30, 120);
    row(o, "widget_6", QSize(69, 200), QSize(69, kMax));
    fixed(o, "widRePlayType", 69, 162);
    for (const char *name : {"btnAssistantO", "btnMajor", "btnAssistantT"})
        fixed(o, name, 65, 30);
    row(o, "streamControl", QSize(0, 0), QSize(48, kMax));
    fixed(o, "widRate", 48, 162);
    fixed(o, "widSpeed", 48, 162);
    for (const char *name : {"srcBtn", "hdBtn", "sdBtn", "ldBtn", "speed2_0", "speed1_5", "speed1_0"})
        fixed(o, name, 40, 30);
    fixed(o, "audioBtn_3", 44, 44);

    const Form p = Form::Primary;
    fixedHeight(p, "videoContrl", 65);
    row(p, "widget_6", QSize(0, 0), QSize(kMax, 15));
    row(p, "seekControl", QSize(0, 0), QSize(kMax, 15));
    fixed(p, "playAndPauseBtn", 42, 42);
    fixedWidth(p, "widget_15", 16);
    fixedWidth(p, "widget_19", 16);
    fixed(p, "speedControlBtn", 48, 24);
    fixed(p, "streamControlBtn", 48, 24);
    fixed(p, "replayWidget", 350, 300);
    row(p, "widget_12", QSize(0, 0), QSize(16777209, kMax));
    row(p, "widget_10", QSize(0, 0), QSize(kMax, kMax));
    // The minimum exceeds the maximum in both directions. primaryEndTextTakesItsMinimumSize checks
    // that the shown label comes out at the minimum, 350x67.
    row(p, "label_Over", QSize(350, 67), QSize(120, 33));
    fixedHeight(p, "widget_14", 85);
    fixed(p, "btnPlayAgain", 138, 42);
    fixed(p, "widSpeed", 78, 162);
    for (const char *name : {"speed0_8", "speed1_0", "speed1_2", "speed1_5", "speed2_0", "hdBtn", "sdBtn", "ldBtn"})
        fixed(p, name, 40, 30);
    fixed(p, "srcBtn", 38, 20);
    row(p, "streamControl", QSize(0, 0), QSize(78, kMax));
    fixed(p, "widRate", 78, 162);
    row(p, "audioSlider", QSize(78, 200), QSize(78, kMax));
    fixed(p, "widVolum", 78, 162);
    fixed(p, "volumSlider", 30, 94);
    fixed(p, "audioBtn_3", 26, 26);
}

void TestReplayForms::widgetSizes()
{
    QFETCH(Form, form);
    QFETCH(QString, name);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    // A fresh form per row, so no earlier row's resizing or showing affects these values.
    const BuiltForm built(form);
    // The cast rejects a layout with this name, so size rows can only match widgets.
    auto widget = qobject_cast<QWidget *>(built.find(name));
    QVERIFY(widget);
    QCOMPARE(widget->minimumSize(), minimum);
    QCOMPARE(widget->maximumSize(), maximum);
}

// The first list exists once in the ordinary form and never in the primary form. The second list
// never appears in the ordinary form.
void TestReplayForms::ordinaryOnlyObjectsAreAbsentFromThePrimaryForm()
{
    const BuiltForm primary(Form::Primary);
    const BuiltForm ordinary(Form::Ordinary);
    for (const char *name : {"btnRePlayType", "widRePlayType", "btnAssistantO", "btnMajor", "btnAssistantT",
                             "teacherName", "flowerIMG", "flowerNum", "widget", "widget_2", "widget_16",
                             "widget_17"}) {
        QVERIFY2(ordinary.find(QString::fromLatin1(name)), name);
        // findChildren is used rather than find, because find's null would also pass for a name
        // that appears twice.
        QVERIFY2(primary.frame->findChildren<QObject *>(QString::fromLatin1(name)).isEmpty(), name);
    }
    for (const char *name : {"label", "btnOut", "widget_11", "widget_12", "widget_13", "widget_15",
                             "widget_19", "speed0_8", "speed1_2"})
        QVERIFY2(ordinary.frame->findChildren<QObject *>(QString::fromLatin1(name)).isEmpty(), name);
}

void TestReplayForms::initialTexts_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // Adds one row per form for the same widget, with each form's own expected text.
    const auto both = [](const char *name, const QString &ordinary, const QString &primary) {
        QTest::addRow("ordinary %s", name) << Form::Ordinary << QString::fromLatin1(name) << ordinary;
        QTest::addRow("primary %s", name) << Form::Primary << QString::fromLatin1(name) << primary;
    };
    const auto same = [&](const char *name, const QString &text) { both(name, text, text); };
    // Adds a single row for a widget that exists in only one form.
    const auto only = [](Form form, const char *name, const QString &text) {
        QTest::addRow("%s %s", form == Form::Ordinary ? "ordinary" : "primary", name)
            << form << QString::fromLatin1(name) << text;
    };

    same("playAndPauseBtn", QString());
    same("timeLabel", QStringLiteral("00:00"));
    only(Form::Primary, "label", QStringLiteral("/"));
    same("durationLabel", QStringLiteral("00:00"));
    same("speedControlBtn", QStringLiteral("1.0x"));
    same("streamControlBtn", QStringLiteral("高清"));
    only(Form::Ordinary, "btnRePlayType", QStringLiteral("授课回放"));
    for (const char *name : {"audioBtn", "fullScreenBtn", "BtnRightCtr", "BtnCloseSkip", "audioBtn_3",
                             "MajorFlowerImg", "invUsrIMG", "invShowHidenBtn"})
        same(name, QString());
    same("videoLoading", QStringLiteral("lbLoading"));
    // The end text and the replay button read differently in the two forms, though the widgets
    // share their names.
    both("label_Over", QStringLiteral("播放已结束"), QStringLiteral("本课次回放学习已完成"));
    both("btnPlayAgain", QStringLiteral("再看一遍"), QStringLiteral("再学一遍"));
    only(Form::Primary, "btnOut", QStringLiteral("退出教室"));
    same("btnReportGen", QStringLiteral("PushButton"));
    same("MajorName", QStringLiteral("00000000000000"));
    same("MajorFlowerNum", QStringLiteral("9999"));
    only(Form::Ordinary, "flowerIMG", QString());
    only(Form::Ordinary, "flowerNum", QStringLiteral("9999"));
    same("invUsrName", QStringLiteral("TextLabel"));
    same("label_lastTime", QStringLiteral(" 上次播放至：12：22"));
    same("pbtnJump", QStringLiteral("继续观看"));
    only(Form::Ordinary, "btnAssistantO", QStringLiteral("辅导上回放"));
    only(Form::Ordinary, "btnMajor", QStringLiteral("授课回放"));
    only(Form::Ordinary, "btnAssistantT", QStringLiteral("辅导下回放"));
    same("srcBtn", QStringLiteral("原画"));
    same("hdBtn", QStringLiteral("高清"));
    same("sdBtn", QStringLiteral("标清"));
    same("ldBtn", QStringLiteral("流畅"));
    only(Form::Primary, "speed0_8", QStringLiteral("0.8x"));
    same("speed1_0", QStringLiteral("1.0x"));
    only(Form::Primary, "speed1_2", QStringLiteral("1.2x"));
    same("speed1_5", QStringLiteral("1.5x"));
    same("speed2_0", QStringLiteral("2.0x"));
}

void TestReplayForms::initialTexts()
{
    QFETCH(Form, form);
    QFETCH(QString, name);
    QFETCH(QString, text);
    const BuiltForm built(form);
    QObject *object = built.find(name);
    QVERIFY(object);
    // Only labels and push buttons are expected. Any other class found under the name fails the
    // row explicitly, not silently.
    if (auto label = qobject_cast<QLabel *>(object))
        QCOMPARE(label->text(), text);
    else if (auto button = qobject_cast<QPushButton *>(object))
        QCOMPARE(button->text(), text);
    else
        QFAIL("neither a label nor a button");
}

void TestReplayForms::mainGrid_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("horizontalSpacing");
    QTest::addColumn<int>("verticalSpacing");
    // The forms differ only in vertical spacing, 6 against 0. Both have no horizontal gap between
    // the main column and rightWidget.
    QTest::newRow("ordinary") << Form::Ordinary << 0 << 6;
    QTest::newRow("primary") << Form::Primary << 0 << 0;
}

void TestReplayForms::mainGrid()
{
    QFETCH(Form, form);
    QFETCH(int, horizontalSpacing);
    QFETCH(int, verticalSpacing);
    const BuiltForm built(form);
    auto grid = built.get<QGridLayout>("mainlayout");
    QVERIFY(grid);
    QCOMPARE(grid->horizontalSpacing(), horizontalSpacing);
    QCOMPARE(grid->verticalSpacing(), verticalSpacing);
    // A 9-pixel left margin only, in both forms.
    QCOMPARE(grid->contentsMargins(), QMargins(9, 0, 0, 0));

    struct Cell { const char *name; int row, column, rowSpan; };
    // Column 0 uses rows 0 to 4 and row 6, leaving row 5 empty, while rightWidget spans all seven
    // rows of column 1.
    const Cell cells[] = {
        {"topControlWidget", 0, 0, 1}, {"reportGeneration", 1, 0, 1}, {"mainWidget", 2, 0, 1},
        {"player", 3, 0, 1},           {"audioStreamWidget", 4, 0, 1}, {"videoContrl", 6, 0, 1},
        {"rightWidget", 0, 1, 7},
    };
    // Seven items means the grid holds these cells and nothing else.
    QCOMPARE(grid->count(), 7);
    for (const Cell &cell : cells) {
        auto widget = built.get<QWidget>(cell.name);
        QVERIFY2(widget, cell.name);
        const int index = grid->indexOf(widget);
        QVERIFY2(index >= 0, cell.name);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, cell.row);
        QCOMPARE(column, cell.column);
        QCOMPARE(rowSpan, cell.rowSpan);
        // At build time every cell spans one column. TstReplayTools::rightColumn sees videoContrl
        // span more once the right column is hidden.
        QCOMPARE(columnSpan, 1);
    }
    QVERIFY(!grid->itemAtPosition(5, 0));
}

void TestReplayForms::stackingOrders_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("rootOrder");
    // The first five are stacked alike in both forms. The last two swap: audioStreamWidget ends on
    // top in the ordinary form, videoContrl in the primary form.
    const QStringList common{QStringLiteral("reportGeneration"), QStringLiteral("player"),
                             QStringLiteral("rightWidget"), QStringLiteral("topControlWidget"),
                             QStringLiteral("mainWidget")};
    QTest::newRow("ordinary") << Form::Ordinary
                              << common + QStringList{QStringLiteral("videoContrl"), QStringLiteral("audioStreamWidget")};
    QTest::newRow("primary") << Form::Primary
                             << common + QStringList{QStringLiteral("audioStreamWidget"), QStringLiteral("videoContrl")};
}

void TestReplayForms::stackingOrders()
{
    QFETCH(Form, form);
    QFETCH(QStringList, rootOrder);
    const BuiltForm built(form);
    // children() lists a widget's children from the bottom to the top.
    QCOMPARE(widgetChildrenInStackingOrder(built.get<QWidget>("rootWidget")), rootOrder);
    // The same order in both forms, with webViewWidget at the bottom.
    QCOMPARE(widgetChildrenInStackingOrder(built.get<QWidget>("rightWidget")),
             (QStringList{QStringLiteral("webViewWidget"), QStringLiteral("teachVideo"),
                          QStringLiteral("notificationWidget"), QStringLiteral("usrVideoWidget")}));
}

void TestReplayForms::popupRowOrder_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("columns");
    // The popup columns of audioStreamWidget from left to right. The primary row has five, because
    // its widget_6 lives in the bar, and it puts speed before quality and volume.
    QTest::newRow("ordinary") << Form::Ordinary
                              << QStringList{QStringLiteral("widget_9"), QStringLiteral("audioSlider"),
                                             QStringLiteral("widget_6"), QStringLiteral("streamControl"),
                                             QStringLiteral("speedControl"), QStringLiteral("widget_4")};
    QTest::newRow("primary") << Form::Primary
                             << QStringList{QStringLiteral("widget_9"), QStringLiteral("speedControl"),
                                            QStringLiteral("streamControl"), QStringLiteral("audioSlider"),
                                            QStringLiteral("widget_4")};
}

void TestReplayForms::popupRowOrder()
{
    QFETCH(Form, form);
    QFETCH(QStringList, columns);
    const BuiltForm built(form);
    QCOMPARE(boxItemNames(built.get<QLayout>("horizontalLayout_9")), columns);
}

void TestReplayForms::controlsAndFocus_data()
{
    QTest::addColumn<Form>("form");
    QTest::newRow("ordinary") << Form::Ordinary;
    QTest::newRow("primary") << Form::Primary;
}

void TestReplayForms::controlsAndFocus()
{
    QFETCH(Form, form);
    const BuiltForm built(form);

    auto seek = built.get<InheritedSlider>("seekControl");
    QVERIFY(seek);
    // A 0 to 100 range starting at 0 in both forms.
    QCOMPARE(seek->minimum(), 0);
    QCOMPARE(seek->maximum(), 100);
    QCOMPARE(seek->value(), 0);
    QCOMPARE(seek->orientation(), Qt::Horizontal);
    QCOMPARE(seek->focusPolicy(), Qt::NoFocus);

    auto volume = built.get<QSlider>("volumSlider");
    QVERIFY(volume);
    QCOMPARE(volume->orientation(), Qt::Vertical);
    // Both volumes start at 50. That is the ordinary slider's top value, but half of the primary
    // slider's range.
    QCOMPARE(volume->maximum(), form == Form::Ordinary ? 50 : 100);
    QCOMPARE(volume->value(), 50);

    // The quality button "标清" (and the ordinary teacher-video toggle) keep
    // Qt's default focus policy; every neighbour takes none.
    QCOMPARE(built.get<QPushButton>("sdBtn")->focusPolicy(), Qt::StrongFocus);
    // get would return null for a missing name, so every name here must exist in both forms.
    for (const char *name : {"srcBtn", "hdBtn", "ldBtn", "playAndPauseBtn", "streamControlBtn",
                             "speedControlBtn", "audioBtn", "fullScreenBtn", "BtnRightCtr", "pbtnJump",
                             "BtnCloseSkip", "audioBtn_3", "speed1_0"})
        QVERIFY2(built.get<QPushButton>(name)->focusPolicy() == Qt::NoFocus, name);
    if (form == Form::Ordinary)
        QCOMPARE(built.get<QPushButton>("btnRePlayType")->focusPolicy(), Qt::StrongFocus);

    const bool primary = form == Form::Primary;
    // The four quality buttons are flat in the primary form and raised in the ordinary one.
    for (const char *name : {"srcBtn", "hdBtn", "sdBtn", "ldBtn"})
        QVERIFY2(built.get<QPushButton>(name)->isFlat() == primary, name);
    // videoContrl receives mouse moves without a pressed button; pbtnJump does not.
    QVERIFY(!built.get<QPushButton>("pbtnJump")->hasMouseTracking());
    QVERIFY(built.get<QWidget>("videoContrl")->hasMouseTracking());
}

void TestReplayForms::primaryVolumeSliderIsPlacedByGeometry()
{
    const BuiltForm built(Form::Primary);
    auto panel = built.get<QWidget>("widVolum");
    auto slider = built.get<QSlider>("volumSlider");
    QVERIFY(panel && slider);
    // No layout on the panel, so nothing repositions the slider; its rectangle comes straight from
    // the form.
    QVERIFY(!panel->layout());
    QCOMPARE(slider->geometry(), QRect(25, 26, 30, 94));
    // Without a layout the slider keeps its place whatever the panel's size.
    built.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(built.frame.get()));
    panel->resize(200, 300);
    QCOMPARE(slider->geometry(), QRect(25, 26, 30, 94));
}

void TestReplayForms::primaryEndTextTakesItsMinimumSize()
{
    const BuiltForm built(Form::Primary);
    // The form is shown before measuring, because the label's size is only settled once the form's
    // layouts run.
    built.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(built.frame.get()));
    auto label = built.get<QLabel>("label_Over");
    QVERIFY(label->isVisible());
    QCOMPARE(label->size(), QSize(350, 67));
}

void TestReplayForms::styleSheets_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sheet");

    // Compared character for character, including newlines, tabs and indentation, so any reflow of
    // the form's sheet text fails the row. The ordinary and primary seek sheets differ in colours,
    // heights and handle picture.
    QTest::newRow("ordinary seekControl") << Form::Ordinary << "seekControl" << QStringLiteral(
        "QSlider::groove:horizontal {\nborder: 0px solid #4A708B;\nborder-color:rgb(255,255,255);\n"
        "background:rgba(255,255,255,1);\nheight: 6px;\nborder-radius: 3px;\n}\n\nQSlider::handle:horizontal \n"
        "{\n \t\t\twidth: 18px;\n          margin: -6px 0px -6px 0px;\n           border-radius: 9px;\n"
        "\tborder-image: url(:/icon/playres/playprogress.png);\n}\n\nQSlider::sub-page:horizontal {\n"
        "background:rgba(16,249,193,1);\nborder: 0px solid #4A708B;\nheight: 6px;\nborder-radius: 3px;\n"
        "border-color:transparent;\n}\n");
    QTest::newRow("primary seekControl") << Form::Primary << "seekControl" << QStringLiteral(
        "QSlider::groove:horizontal {\nborder: 0px solid #4A708B;\nborder-color:rgb(217,220,225);\n"
        "background:rgba(217,220,225,1);\nheight: 3px;\nborder-radius: 1px;\n}\n\nQSlider::handle:horizontal \n"
        "{\n \t\t\twidth: 12px;\n          margin: -6px 0px -6px 0px;\n           border-radius: 6px;\n"
        "\tborder-image: url(:/icon/playres/proChunkPri.png);\n}\n\nQSlider::sub-page:horizontal {\n"
        "background:rgba(55, 202, 104, 1);\nborder: 0px solid #4A708B;\nheight: 3px;\nborder-radius: 1px;\n"
        "border-color:transparent;\n}\n");
    QTest::newRow("ordinary videoContrl") << Form::Ordinary << "videoContrl" << QStringLiteral(
        "#videoContrl{\nbackground-color:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(0, 0, 0, 0), stop:1 rgba(0, 0, 0, 200));\n}");
    QTest::newRow("primary videoContrl") << Form::Primary << "videoContrl"
                                         << QStringLiteral("#videoContrl{\n\tbackground-color: rgba(255,255,255,1);\n}");
    // The button's normal and hover backgrounds are the grey and plain btnPri pictures, which
    // tst_playbackpictures checks load from resources.
    QTest::newRow("primary btnOut") << Form::Primary << "btnOut" << QStringLiteral(
        "#btnOut{\nmax-width:136px;\nmin-width:136px;\nmax-height:40px;\nmin-height:40px;\nopacity:1;\n\n"
        "font-size:16px;\nfont-family:微软雅黑;\ncolor:rgba(255,255,255,1);\nopacity:1;\nfont-weight:400;\n"
        "line-height:22px;\n\tbackground-image: url(:/icon/playres/btnPri-grey.png);\n}\n#btnOut:hover\n{\n"
        "background-image: url(:/icon/playres/btnPri.png);\n}");
    // Identical text in both forms, so one string serves both rows.
    const QString notification = QStringLiteral(
        "max-width:348px;\nmax-height:60px;\nbackground:rgba(254,177,15,1);\nopacity:1;\nborder-radius:30px;");
    QTest::newRow("ordinary notificationWidget") << Form::Ordinary << "notificationWidget" << notification;
    QTest::newRow("primary notificationWidget") << Form::Primary << "notificationWidget" << notification;
    QTest::newRow("ordinary widget_8") << Form::Ordinary << "widget_8" << QStringLiteral(
        "font-size:24px;\nfont-family:微软雅黑;\nfont-weight:bold;\nline-height:33px;\nmax-width:344px;\n"
        "max-height:40px;\nmin-width:344px;\nmin-height:40px;\nbackground:rgba(1,1,3,0.74);\nborder-radius:20px;\n"
        "color:rgba(255,255,255,1);");
    // Differs from the ordinary widget_8 sheet only in background and text colour.
    QTest::newRow("primary widget_8") << Form::Primary << "widget_8" << QStringLiteral(
        "font-size:24px;\nfont-family:微软雅黑;\nfont-weight:bold;\nline-height:33px;\nmax-width:344px;\n"
        "max-height:40px;\nmin-width:344px;\nmin-height:40px;\nbackground:rgba(255,255,255,1);\nborder-radius:20px;\n"
        "color:rgba(96,98,102,1);");
    QTest::newRow("ordinary label_lastTime") << Form::Ordinary << "label_lastTime" << QStringLiteral(
        "font-size:14px;\nfont-family:微软雅黑;\nline-height:20px;\nmax-width:250px;\nmax-height:36px;\n"
        "min-width:250px;\nmin-height:36px;\nbackground:rgba(1,1,3,0);\nborder-radius:20px;\ncolor:rgba(255,255,255,1);");
    // Differs from the ordinary label_lastTime sheet only in its text colour.
    QTest::newRow("primary label_lastTime") << Form::Primary << "label_lastTime" << QStringLiteral(
        "font-size:14px;\nfont-family:微软雅黑;\nline-height:20px;\nmax-width:250px;\nmax-height:36px;\n"
        "min-width:250px;\nmin-height:36px;\nbackground:rgba(1,1,3,0);\nborder-radius:20px;\ncolor:rgba(96,98,102,1);");
    // Rules that select by object name: they reach their widget only when the
    // name is exactly this.
    QTest::newRow("ordinary audioStreamWidget") << Form::Ordinary << "audioStreamWidget"
        << QStringLiteral("#audioStreamWidget{\nmin-height:250px;\nbackground-color:transparent;\n}");
    QTest::newRow("primary streamControl") << Form::Primary << "streamControl"
        << QStringLiteral("#streamControl{\nmax-width:78px;\nmin-width:78px;\nmin-height:200px;\n}\n");
}

// Compares only the widget's own styleSheet(); rules it receives from a parent's sheet are not
// part of that string.
void TestReplayForms::styleSheets()
{
    QFETCH(Form, form);
    QFETCH(QString, name);
    QFETCH(QString, sheet);
    const BuiltForm built(form);
    auto widget = qobject_cast<QWidget *>(built.find(name));
    QVERIFY(widget);
    QCOMPARE(widget->styleSheet(), sheet);
}

QTEST_MAIN(TestReplayForms)
#include "tst_replayforms.moc"
