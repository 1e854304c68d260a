// The client's application style sheet leaves the replay frames' buttons at
// the sizes their forms and their own style sheets give: each frame is built
// once with the client's flat buttons only and once under the whole
// application sheet, its pop-ups opened, and every button measured; every
// pop-up entry's text fits inside its button's contents.
#include "fakeengine.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "replaystage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolServer;

namespace {

const QString kToken = QStringLiteral("login-token-look");

using Sizes = QMap<QString, QSize>;

// What the test reads of one button.
struct Measure
{
    QSize size;
    QSize minimum;
    QSize maximum;
};

// The pop-ups and the buttons that open them.
const char *const kPopups[][2] = {
    {"streamControlBtn", "widRate"},
    {"speedControlBtn", "widSpeed"},
    {"btnRePlayType", "widRePlayType"},
};

// The contents rectangle the frame's style leaves for a button's text.
QRect contentsOf(QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

} // namespace

class TstReplayLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void buttonsKeepTheirSizes_data();
    void buttonsKeepTheirSizes();

private:
    // Builds the frame of the lesson loaded, opens each pop-up in turn and
    // measures every push button, by object name; `entries` gets the visible
    // pop-up entries of the last build.
    // Screenshots of each open pop-up go to `shots`_<pop-up>.png when given.
    void measureFrame(Stage &stage, const QString &sheet, QMap<QString, Measure> *found,
                      QList<QPointer<QPushButton>> *entries, const QString &shots = QString());

    SchoolServer m_server;
};

void TstReplayLook::initTestCase()
{
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QVERIFY(!kavolo::test::clientStyleSheet().isEmpty());
}

void TstReplayLook::init()
{
    m_server.clearRequests();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolReplayLesson::forumPage());
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    kavolo::test::resetLessonContext();
}

// The sheet is the host's, so it reaches every widget of the frame as the
// application's sheet does in the client, and it goes with the stage. Swapping
// the application's sheet between stages (which the client never does) made
// Qt polish a freed widget now and then, once the first stage was gone.
void TstReplayLook::measureFrame(Stage &stage, const QString &sheet, QMap<QString, Measure> *found,
                                 QList<QPointer<QPushButton>> *entries, const QString &shots)
{
    stage.host->setStyleSheet(sheet);
    stage.host->show();
    zorv::ReplayFrameBase *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    // The sheet reaches the frame's widgets.
    QCOMPARE(frame->style()->metaObject()->className(), "QStyleSheetStyle");
    const auto measure = [found](const QString &key, QPushButton *button) {
        found->insert(key, Measure{button->size(), button->minimumSize(), button->maximumSize()});
    };
    const auto measureBar = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QPushButton *button : frame->findChildren<QPushButton *>()) {
            if (!button->objectName().isEmpty() && button->isVisible())
                measure(button->objectName(), button);
        }
    };
    measureBar();
    entries->clear();
    for (const auto &popup : kPopups) {
        auto *opener = stage.child<QPushButton>(popup[0]);
        auto *panel = stage.child<QWidget>(popup[1]);
        // The primary class has no replay-type button.
        if (!opener)
            continue;
        QVERIFY2(panel && opener->isVisible(), popup[0]);
        opener->click();
        QVERIFY2(panel->isVisible(), popup[1]);
        measureBar();
        // The entries' own geometry is read while their panel is open.
        for (QPushButton *entry : panel->findChildren<QPushButton *>()) {
            if (!entry->isVisible())
                continue;
            entries->append(entry);
            measure(QStringLiteral("entry ") + entry->objectName(), entry);
        }
        if (!shots.isEmpty())
            QVERIFY(kavolo::test::saveScreenshot(stage.host.get(),
                                                 shots + QLatin1Char('_') + QString::fromLatin1(popup[1])));
        opener->click();
    }
}

void TstReplayLook::buttonsKeepTheirSizes_data()
{
    QTest::addColumn<QString>("teachType");
    // A few sizes the forms and their style builders give, by object name.
    QTest::addColumn<Sizes>("known");
    QTest::newRow("ordinary") << "1"
                              << Sizes{{QStringLiteral("entry btnMajor"), QSize(65, 30)},
                                       {QStringLiteral("entry hdBtn"), QSize(40, 30)},
                                       {QStringLiteral("btnRePlayType"), QSize(69, 24)},
                                       {QStringLiteral("audioBtn"), QSize(37, 37)}};
    QTest::newRow("primary") << "2"
                             << Sizes{{QStringLiteral("entry speed0_8"), QSize(40, 20)},
                                      {QStringLiteral("speedControlBtn"), QSize(48, 24)},
                                      {QStringLiteral("audioBtn"), QSize(40, 40)}};
}

void TstReplayLook::buttonsKeepTheirSizes()
{
    QFETCH(QString, teachType);
    QFETCH(Sizes, known);
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    options.stages = QStringList{QStringLiteral("assistant_first"), QStringLiteral("major_first"),
                                 QStringLiteral("assistant_second")};
    loadReplayLesson(m_server, options);

    QList<QPointer<QPushButton>> entries;
    QMap<QString, Measure> plain;
    {
        // The client's buttons are flat; the forms' pictures fill them.
        FakeEngine engine;
        Stage stage(&engine);
        measureFrame(stage, QStringLiteral("QPushButton { border: none; }"), &plain, &entries);
        if (QTest::currentTestFailed())
            return;
    }
    FakeEngine engine;
    Stage stage(&engine);
    QMap<QString, Measure> styled;
    measureFrame(stage, kavolo::test::clientStyleSheet(), &styled, &entries,
                 QStringLiteral("replaylook_") + QTest::currentDataTag());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!entries.isEmpty());

    // The same entries open in both; what the page loads meanwhile may show
    // or hide other buttons, so those are compared where both have them.
    const auto entryNames = [](const QMap<QString, Measure> &measured) {
        QStringList names;
        for (const QString &name : measured.keys()) {
            if (name.startsWith(QLatin1String("entry ")))
                names.append(name);
        }
        return names;
    };
    QCOMPARE(entryNames(styled), entryNames(plain));
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        if (!styled.contains(it.key()))
            continue;
        const Measure &under = styled.value(it.key());
        QVERIFY2(under.size == it->size && under.minimum == it->minimum && under.maximum == it->maximum,
                 qPrintable(QStringLiteral("%1: %2x%3 under the application's sheet, %4x%5 by its form")
                                .arg(it.key())
                                .arg(under.size.width())
                                .arg(under.size.height())
                                .arg(it->size.width())
                                .arg(it->size.height())));
    }
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        QCOMPARE(styled.value(it.key()).size, it.value());

    // Every entry of every pop-up has room for its whole text ...
    for (QPushButton *entry : qAsConst(entries)) {
        QVERIFY(entry);
        const QRect contents = contentsOf(entry);
        const QFontMetrics metrics(entry->font());
        const QString what = entry->objectName() + QStringLiteral(" \"") + entry->text() + QStringLiteral("\"");
        QVERIFY2(metrics.horizontalAdvance(entry->text()) <= contents.width(),
                 qPrintable(what + QStringLiteral(" needs %1 px, has %2")
                                       .arg(metrics.horizontalAdvance(entry->text()))
                                       .arg(contents.width())));
        QVERIFY2(metrics.height() <= contents.height(), qPrintable(what));
        // ... and lies inside its panel, which would cut it off.
        const QRect panel = entry->parentWidget()->rect();
        QVERIFY2(panel.contains(entry->geometry()),
                 qPrintable(what + QStringLiteral(" at %1,%2 %3x%4 in a panel of %5x%6")
                                       .arg(entry->x())
                                       .arg(entry->y())
                                       .arg(entry->width())
                                       .arg(entry->height())
                                       .arg(panel.width())
                                       .arg(panel.height())));
    }
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayLook)
#include "tst_replaylook.moc"
