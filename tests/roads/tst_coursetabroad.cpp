// The course page's tab and the home menu on the real road: the test build of
// the client (kavolo_testable) on the X display against the demo school. The
// pupil turns the page to "我的公开课" with the menu, opens an open course and
// comes back, then turns it there again and refreshes it: each time the page
// comes again on "我的课程", and the menu must show the same page.
#include "clientroad.h"
#include "schoolserver/demoschool.h"
#include "schoolserver/schoolcoursepages.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kavolo::test;
using namespace kavolo::test::probe;

namespace {

constexpr int kRunTimeoutMs = 300000;
const QString kDataDir = QStringLiteral(KAVOLO_DEMO_DIR);
// The icons of the highlighted menu entries.
const QString kCourseSelected = QStringLiteral(":/icon/playres/myclass_hover.png");
const QString kOpenSelected = QStringLiteral(":/icon/playres/myopenclasss_hover.png");

// Waits until the course page (its bridge up) shows the tab `id` selected; clicks nothing.
QJsonObject waitTab(const QString &id)
{
    return op(QStringLiteral("clickPage"),
              {{QStringLiteral("selector"), QStringLiteral("body[data-bridge=ready] #%1.selected").arg(id)},
               {QStringLiteral("click"), false},
               {QStringLiteral("timeoutMs"), kStepTimeoutMs}});
}

// A pupil's click at the child's screen point, through its window.
QJsonObject clickAt(const QString &object)
{
    return op(QStringLiteral("clickAt"), {{QStringLiteral("object"), object}});
}

QJsonObject styleOf(const QString &object)
{
    return op(QStringLiteral("text"), {{QStringLiteral("object"), object}, {QStringLiteral("property"), QStringLiteral("styleSheet")}});
}

// Waits until the menu entry `object` is highlighted (its selected icon in its style).
QJsonObject waitHighlighted(const QString &object, const QString &icon)
{
    return op(QStringLiteral("waitText"), {{QStringLiteral("object"), object},
                                           {QStringLiteral("property"), QStringLiteral("styleSheet")},
                                           {QStringLiteral("contains"), icon},
                                           {QStringLiteral("timeoutMs"), kStepTimeoutMs}});
}

// The two menu entries' styles read by a pair of steps, and which one they highlight.
struct MenuLook
{
    int courseStep = -1;
    int openStep = -1;
};

struct Steps
{
    QJsonArray list;
    int add(const QJsonObject &step)
    {
        list.append(step);
        return list.size() - 1;
    }
    MenuLook readMenu()
    {
        MenuLook look;
        look.courseStep = add(styleOf(QStringLiteral("curriculum")));
        look.openStep = add(styleOf(QStringLiteral("publiccurriculum")));
        return look;
    }
};

} // namespace

class TestCourseTabRoad : public QObject
{
    Q_OBJECT

private slots:
    void menuFollowsThePage();

private:
    // Which entry the menu highlights: "我的课程", "我的公开课", or what is amiss.
    static QString highlighted(const ClientRoad &road, const MenuLook &look);
};

QString TestCourseTabRoad::highlighted(const ClientRoad &road, const MenuLook &look)
{
    const QString course = road.stepEvent(look.courseStep).value(QStringLiteral("text")).toString();
    const QString open = road.stepEvent(look.openStep).value(QStringLiteral("text")).toString();
    const bool courseOn = course.contains(kCourseSelected);
    const bool openOn = open.contains(kOpenSelected);
    if (courseOn == openOn)
        return QStringLiteral("both or neither: %1 | %2").arg(course, open);
    return courseOn ? QStringLiteral("我的课程") : QStringLiteral("我的公开课");
}

void TestCourseTabRoad::menuFollowsThePage()
{
    ClientRoad road(kRunTimeoutMs);
    QVERIFY(road.prepare());
    DemoSchool school;
    QString error;
    QVERIFY2(school.load(kDataDir, &error), qPrintable(error));
    school.install(road.server);

    Steps steps;
    for (const QJsonValue &step : login())
        steps.add(step.toObject());
    steps.add(waitWindow(probe::kHomeWindow));
    steps.add(waitTab(QStringLiteral("tab-mine")));
    const MenuLook atStart = steps.readMenu();

    // The menu turns the page to the open courses; the menu follows the page's answer.
    steps.add(clickAt(QStringLiteral("publiccurriculum")));
    steps.add(waitTab(QStringLiteral("tab-open")));
    steps.add(waitHighlighted(QStringLiteral("publiccurriculum"), kOpenSelected));
    const MenuLook onOpenTab = steps.readMenu();

    // An open course, and back.
    steps.add(op(QStringLiteral("clickPage"),
                 {{QStringLiteral("selector"), QStringLiteral("body[data-bridge=ready] [data-kind=\"open-replay\"] button.go")},
                  {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    steps.add(waitWindow(QStringLiteral("zorv::OpenCourseFrame")));
    steps.add(clickAt(QStringLiteral("backBtn")));
    steps.add(waitWindow(probe::kHomeWindow));
    steps.add(waitPageLoad(probe::kHomeWindow, SchoolCoursePages::kCourseList));
    steps.add(waitTab(QStringLiteral("tab-mine")));
    const MenuLook backFromOpenCourse = steps.readMenu();

    // The open courses again, then the refresh button.
    steps.add(clickAt(QStringLiteral("publiccurriculum")));
    steps.add(waitTab(QStringLiteral("tab-open")));
    steps.add(waitHighlighted(QStringLiteral("publiccurriculum"), kOpenSelected));
    const MenuLook onOpenTabAgain = steps.readMenu();
    steps.add(clickAt(QStringLiteral("refresh")));
    steps.add(waitPageLoad(probe::kHomeWindow, SchoolCoursePages::kCourseList));
    steps.add(waitTab(QStringLiteral("tab-mine")));
    const MenuLook afterRefresh = steps.readMenu();

    QVERIFY(road.start(steps.list));
    QString failed;
    QVERIFY2(road.allStepsOk(steps.list, &failed), qPrintable(failed));

    QCOMPARE(highlighted(road, atStart), QStringLiteral("我的课程"));
    QCOMPARE(highlighted(road, onOpenTab), QStringLiteral("我的公开课"));
    QCOMPARE(highlighted(road, backFromOpenCourse), QStringLiteral("我的课程"));
    QCOMPARE(highlighted(road, onOpenTabAgain), QStringLiteral("我的公开课"));
    QCOMPARE(highlighted(road, afterRefresh), QStringLiteral("我的课程"));
}

QTEST_GUILESS_MAIN(TestCourseTabRoad)
#include "tst_coursetabroad.moc"
