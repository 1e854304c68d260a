/*
 * Drives the drag-to-move, developer-key and shape behaviour of the frameless window classes with
 * synthetic mouse and key events. sendMouse() delivers each event synchronously through
 * QApplication::sendEvent, so a drag is a press, one move and a release with no event loop in
 * between, and positions can be compared at once. The drag tests depend on two process-wide
 * values, narrowVideoArea and the ServerContext screen state, which cleanup() restores after every
 * test row. The developer-key tests write through the shared ServerContext settings object, then
 * reread the file to see what was stored.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "common/framelesswindow.h"
#include "common/framelesswindowwidget.h"
#include "common/unregularwnd.h"
#include "context/servercontext.h"
#include "core/settingskeys.h"
#include "testsupport.h"

using zorv::FramelessWindow;
using zorv::FramelessWindowWidget;
using zorv::ServerContext;

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // Local coordinates are derived from the global point, so callers deal in global positions
    // only.
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press at `from`, move with the left button held to `to`, release there.
void drag(QWidget *widget, const QPoint &from, const QPoint &to)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The move carries no button of its own but reports the left button as held, as a real drag
    // move does.
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QString devSwitch()
{
    // Read as a string because the rows store '0' and '1'.
    return ServerContext::instance()->m_settings->value(zorv::SettingsKey::kDevMode).toString();
}

// A subclass that keeps its window in place, as some in-class dialogs do.
class PinnedWindow : public FramelessWindow
{
public:
    explicit PinnedWindow(QWidget *parent)
        : FramelessWindow(parent)
    {
        // Clearing movable in the constructor makes every drag on this window do nothing, as the
        // 'window not movable' row expects.
        movable = false;
    }
};

} // namespace

class TestFramelessWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void childStopsAtParentEdges_data();
    void childStopsAtParentEdges();
    void topLevelIsNotClamped();
    void dragNeedsAPressAndTheLeftButton_data();
    void dragNeedsAPressAndTheLeftButton();
    void maximisedWindowStaysPut();

    void developerKeys_data();
    void developerKeys();
    void escapeLeavesDialogOpen();

    void playerWindowDragFollowsScreenState_data();
    void playerWindowDragFollowsScreenState();

    void shapedWindowTakesPictureSize();
};

// Runs after every row, so a row that opened the side panel or set a screen state cannot leak into
// the next one.
void TestFramelessWindow::cleanup()
{
    zorv::narrowVideoArea = false;
    ServerContext::instance()->m_screenState = zorv::ScreenNormal;
}

void TestFramelessWindow::childStopsAtParentEdges_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QPoint>("expected");

    // Parent 1000x600, window starts at (100, 100).
    QTest::newRow("inside") << QSize(400, 200) << QPoint(50, 30) << false << QPoint(150, 130);
    // Parent 1000 wide minus window 400 wide puts the right limit at x 600.
    QTest::newRow("right edge") << QSize(400, 200) << QPoint(2000, 0) << false << QPoint(600, 100);
    // With the side panel open, the right limit drops to 812, so the window stops at 812 - 400 =
    // 412.
    QTest::newRow("right edge, side panel open")
        << QSize(400, 200) << QPoint(2000, 0) << true << QPoint(412, 100);
    // The bottom limit is 600 - 200 = 400.
    QTest::newRow("bottom edge") << QSize(400, 200) << QPoint(0, 1000) << false << QPoint(100, 400);
    QTest::newRow("past top-left corner")
        << QSize(400, 200) << QPoint(-500, -500) << false << QPoint(0, 0);
    QTest::newRow("past top-left corner, side panel open")
        << QSize(400, 200) << QPoint(-500, -500) << true << QPoint(0, 0);
    // A window wider than the 812 available is pulled from 100 + 10 = 110 back to 812 - 900 = -88,
    // so the right limit wins over the left one.
    QTest::newRow("wider than video area")
        << QSize(900, 200) << QPoint(10, 0) << true << QPoint(812 - 900, 100);
    // The same happens when the window is larger than the parent: (50, 50) becomes (1000 - 1200,
    // 600 - 700) = (-200, -100), past the top-left zero.
    QTest::newRow("larger than parent")
        << QSize(1200, 700) << QPoint(-50, -50) << false << QPoint(-200, -100);
}

void TestFramelessWindow::childStopsAtParentEdges()
{
    QFETCH(QSize, windowSize);
    QFETCH(QPoint, delta);
    QFETCH(bool, narrow);
    QFETCH(QPoint, expected);

    QWidget parent;
    parent.resize(1000, 600);
    auto *window = new FramelessWindow(&parent);
    // Clamping applies only to a child widget, so the window must not have turned into a top-level
    // window.
    QVERIFY(!window->isWindow());
    window->resize(windowSize);
    window->move(100, 100);
    zorv::narrowVideoArea = narrow;

    const QPoint from(500, 500);
    // Only the difference between the two global points matters. (500, 500) stays clear of the
    // global origin, which the press tests show to be special.
    drag(window, from, from + delta);
    QCOMPARE(window->pos(), expected);
}

void TestFramelessWindow::topLevelIsNotClamped()
{
    FramelessWindow window;
    QVERIFY(window.isWindow());
    // Exactly these two flags, with no others such as a stay-on-top hint.
    QCOMPARE(window.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    window.resize(400, 200);
    window.move(100, 100);
    zorv::narrowVideoArea = true;

    // A delta of (-5000, 50000) lands at (-4900, 50100) unchanged even with narrowVideoArea set,
    // so top-level windows skip the parent limits.
    drag(&window, QPoint(300, 300), QPoint(-4700, 50300));
    QCOMPARE(window.pos(), QPoint(-4900, 50100));
}

void TestFramelessWindow::dragNeedsAPressAndTheLeftButton_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<int>("pressButton");
    QTest::addColumn<Qt::MouseButtons>("heldWhileMoving");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QPoint>("expected");

    // Each row presses, moves by (20, 10) with the given buttons held, and expects either (120,
    // 110) for a drag or the untouched (100, 100).
    QTest::newRow("left drag") << QPoint(500, 500) << int(Qt::LeftButton)
                               << Qt::MouseButtons(Qt::LeftButton) << false << QPoint(120, 110);
    // (0, 0) is the idle mark of the drag, so a press exactly there starts nothing.
    QTest::newRow("press at global origin") << QPoint(0, 0) << int(Qt::LeftButton)
                                            << Qt::MouseButtons(Qt::LeftButton) << false
                                            << QPoint(100, 100);
    // A drag follows only the left button.
    QTest::newRow("right button") << QPoint(500, 500) << int(Qt::RightButton)
                                  << Qt::MouseButtons(Qt::RightButton) << false << QPoint(100, 100);
    // A left press followed by a move with no button held does not drag; the button must still be
    // down during the move.
    QTest::newRow("hover after press") << QPoint(500, 500) << int(Qt::LeftButton)
                                       << Qt::MouseButtons(Qt::NoButton) << false
                                       << QPoint(100, 100);
    QTest::newRow("window not movable") << QPoint(500, 500) << int(Qt::LeftButton)
                                        << Qt::MouseButtons(Qt::LeftButton) << true
                                        << QPoint(100, 100);
}

void TestFramelessWindow::dragNeedsAPressAndTheLeftButton()
{
    QFETCH(QPoint, pressAt);
    QFETCH(int, pressButton);
    const auto button = Qt::MouseButton(pressButton);
    QFETCH(Qt::MouseButtons, heldWhileMoving);
    QFETCH(bool, pinned);
    QFETCH(QPoint, expected);

    QWidget parent;
    parent.resize(1000, 600);
    // Both kinds are children of a 1000x600 parent, large enough that the 20x10 move is never
    // clamped.
    FramelessWindow *window = pinned ? new PinnedWindow(&parent) : new FramelessWindow(&parent);
    window->resize(400, 200);
    window->move(100, 100);

    sendMouse(window, QEvent::MouseButtonPress, pressAt, button, button);
    sendMouse(window, QEvent::MouseMove, pressAt + QPoint(20, 10), Qt::NoButton, heldWhileMoving);
    QCOMPARE(window->pos(), expected);

    // After the release the drag is over: a further move changes nothing.
    sendMouse(window, QEvent::MouseButtonRelease, pressAt + QPoint(20, 10), button, Qt::NoButton);
    // A move with the left button held after the release must not resume the drag, since no new
    // press started it.
    sendMouse(window, QEvent::MouseMove, pressAt + QPoint(300, 300), Qt::NoButton,
              Qt::LeftButton);
    QCOMPARE(window->pos(), expected);
}

void TestFramelessWindow::maximisedWindowStaysPut()
{
    FramelessWindow window;
    window.resize(400, 200);
    window.showMaximized();
    // Needs a real window system: the maximised state is only checked after the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isMaximized());
    const QPoint before = window.pos();

    // A maximised window ignores the drag and keeps the position the window system gave it.
    drag(&window, QPoint(300, 300), QPoint(500, 400));
    QCOMPARE(window.pos(), before);
}

void TestFramelessWindow::developerKeys_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expected");

    // Only Ctrl on its own counts: Ctrl+F3 stores '1' and Ctrl+F4 stores '0'. Added Shift or Alt,
    // a bare F3 or another F key leaves the stored value as it was.
    const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
    QTest::newRow("ctrl+f3") << "0" << int(Qt::Key_F3) << ctrl << "1";
    // Ctrl+F3 on an already-on switch keeps '1', so the key sets the value and does not toggle it.
    QTest::newRow("ctrl+f3 when already on") << "1" << int(Qt::Key_F3) << ctrl << "1";
    QTest::newRow("ctrl+f4") << "1" << int(Qt::Key_F4) << ctrl << "0";
    QTest::newRow("f3 alone") << "0" << int(Qt::Key_F3) << Qt::KeyboardModifiers() << "0";
    QTest::newRow("ctrl+shift+f3") << "0" << int(Qt::Key_F3)
                                   << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                                   << "0";
    QTest::newRow("ctrl+shift+f4") << "1" << int(Qt::Key_F4)
                                   << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                                   << "1";
    QTest::newRow("ctrl+f5") << "1" << int(Qt::Key_F5) << ctrl << "1";
    QTest::newRow("alt+f4") << "1" << int(Qt::Key_F4)
                            << Qt::KeyboardModifiers(Qt::AltModifier) << "1";
}

void TestFramelessWindow::developerKeys()
{
    QFETCH(QString, stored);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, expected);

    QSettings *settings = ServerContext::instance()->m_settings;
    // Seeds the starting value and syncs it, so the state before the key press matches the row.
    settings->setValue(zorv::SettingsKey::kDevMode, stored);
    settings->sync();

    FramelessWindow window;
    QTest::keyClick(&window, Qt::Key(key), modifiers);
    QCOMPARE(devSwitch(), expected);

    // What other settings objects on the file (the browser start-up) read.
    QSettings onDisk(settings->fileName(), QSettings::IniFormat);
    // A second QSettings opened on the same INI file must see the new value too.
    QCOMPARE(onDisk.value(zorv::SettingsKey::kDevMode).toString(), expected);
}

void TestFramelessWindow::escapeLeavesDialogOpen()
{
    FramelessWindow window;
    window.resize(300, 200);
    bool stillOpen = false;
    kavolo::test::answerNextModal([&](QWidget *modal) {
        QCOMPARE(modal, &window);
        // Escape and Return both go to the window; processEvents lets any close they might trigger
        // happen before visibility is read.
        QTest::keyClick(modal, Qt::Key_Escape);
        QTest::keyClick(modal, Qt::Key_Return);
        QApplication::processEvents();
        stillOpen = modal->isVisible();
        // done(42) ends exec() with a value no key produces, so the 42 compared below shows this
        // callback did the closing.
        window.done(42);
    });
    QCOMPARE(window.exec(), 42);
    QVERIFY(stillOpen);
}

void TestFramelessWindow::playerWindowDragFollowsScreenState_data()
{
    QTest::addColumn<int>("screenState");
    QTest::addColumn<QPoint>("expected");

    // The player window is never clamped, even inside a parent.
    QTest::newRow("normal") << int(zorv::ScreenNormal) << QPoint(-400, 1300);
    // In the normal and minimised states, a drag of (-500, 1200) moves the player to (-400, 1300),
    // outside the 1000x600 parent. In the full-screen and maximised states it stays at (100, 100).
    QTest::newRow("minimised") << int(zorv::ScreenMinimized) << QPoint(-400, 1300);
    QTest::newRow("full screen") << int(zorv::ScreenFull) << QPoint(100, 100);
    QTest::newRow("maximised") << int(zorv::ScreenMaximized) << QPoint(100, 100);
}

void TestFramelessWindow::playerWindowDragFollowsScreenState()
{
    QFETCH(int, screenState);
    QFETCH(QPoint, expected);

    QWidget parent;
    parent.resize(1000, 600);
    auto *player = new FramelessWindowWidget(&parent);
    player->resize(400, 200);
    player->move(100, 100);
    // The drag reads the shared screen state set here after construction; cleanup() restores
    // ScreenNormal.
    ServerContext::instance()->m_screenState = screenState;

    drag(player, QPoint(500, 500), QPoint(0, 1700));
    QCOMPARE(player->pos(), expected);
}

void TestFramelessWindow::shapedWindowTakesPictureSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage picture(120, 80, QImage::Format_ARGB32);
    // Transparent content is enough, because only the picture's size is checked.
    picture.fill(Qt::transparent);
    const QString path = dir.filePath(QStringLiteral("shape.png"));
    QVERIFY(picture.save(path));

    // The window is expected to be top-level and translucent, with its size fixed to the 120x80
    // picture.
    UnRegularWnd shaped(path);
    QVERIFY(shaped.isWindow());
    QVERIFY(shaped.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(shaped.size(), QSize(120, 80));
    QCOMPARE(shaped.minimumSize(), shaped.maximumSize());

    // A missing file leaves the window at 0x0 without failing construction.
    UnRegularWnd broken(dir.filePath(QStringLiteral("missing.png")));
    QCOMPARE(broken.size(), QSize(0, 0));
}

QTEST_MAIN(TestFramelessWindow)
#include "tst_framelesswindow.moc"
