// Linked only into kavolo_testable, the test build of the client (same main,
// same libraries). With KAVOLO_TEST_PROBE=<file> it lets a process test see
// and answer what the client does, without any branch in product code:
//
// - every window that is shown:            {"event":"shown","class":..,"title":..,"ms":..,
//                                           "width":..,"height":..,"modal":..}
// - every window that is hidden:           {"event":"hidden","class":..,"title":..,"ms":..}
//   ("ms": milliseconds since the probe started, as in the steps)
// - with KAVOLO_TEST_WATCH=<classes> (comma-separated), every widget of one of
//   those classes (or a subclass), window or child, as it is shown and as it
//   first paints after that, itself or a child inside it (on screen, not just
//   made); "epoch" is the wall
//   clock in milliseconds, to set beside the client's log:
//                                          {"event":"watchShown"|"watchPainted","class":..,"watched":..,
//                                           "epoch":..,"ms":..}
// - every modal message box, which it then answers with its default button:
//                                          {"event":"modal","title":..,"text":..,"icon":..,"buttons":[..]}
// - every other modal dialog, answered with its default button, else "确定", else its
//   first visible button; one without a visible button is only recorded (dialogs whose
//   class is listed in KAVOLO_TEST_LEAVE, comma-separated, are left to the steps):
//                                          {"event":"modal","class":..,"title":..,"texts":[..],"buttons":[..],
//                                           "answered":..}
// - every URL the client asks the desktop to open (http, https, file), instead of opening it:
//                                          {"event":"openUrl","url":..}
// - every page load of a web view, as it ends: {"event":"pageLoad","window":..(its window's
//                                           class),"url":..,"ok":..,"ms":..}; "window" rather
//                                           than "class", so that a window's own events stay apart
// - with KAVOLO_TEST_STEPS=<JSON array>, one step after the other, each recorded when done
//   as {"event":"step","index":..,"op":..,"ok":..,"ms":..} ("ms": when the step's action began,
//   milliseconds since the probe started):
//     {"op":"wait","class":"zorv::QtLoginForm"}     a visible window of that class becomes the
//                                                   current window (waits up to "timeoutMs", 20000)
//     {"op":"type","object":"phoneNumberEdit","text":".."}   real key presses into that child
//     {"op":"click","object":"LoginBtn"}            a real left click on that child, once it is
//                                                   shown (waits up to "timeoutMs", 20000)
//                                                   (type, click and text take "within":"zorv::QuestionFrame":
//                                                   the child inside the first visible widget of that class)
//     {"op":"clickAt","object":"btnSign"}           a pupil's click at the middle of that child: the
//                                                   press goes to its top-level window at that point,
//                                                   so whatever is on top there gets it; fails when
//                                                   another widget covers the point, recorded as "hit"
//                                                   (takes "within" like click)
//     {"op":"waitVisible","object":"btnLookat"}     waits until that child (with "within") is shown,
//                                                   or with "visible":false hidden or gone
//                                                   (up to "timeoutMs", 20000)
//     {"op":"clickText","text":"乙"}                 a real left click on the current window's
//                                                   visible button showing that text (for
//                                                   buttons made without an object name)
//     {"op":"clickPage","selector":"[data-kind=recorded] button"}   a real left click at the
//                                                   screen point of that element of a page shown
//                                                   in the current window (the first visible web
//                                                   view whose page has it, scrolled into view),
//                                                   through the window, so whatever is on top
//                                                   there gets it; waits for the element up to
//                                                   "timeoutMs" (20000) and records the point as
//                                                   "x" and "y" (in the window) and "hit" (what
//                                                   is at that point, see hitName); with
//                                                   "click":false it only waits for the element;
//                                                   either way the element's box (in the window)
//                                                   is recorded as "box":[x, y, width, height]
//     {"op":"waitPageLoad","class":"zorv::HomeWidget","url":"/study-center/courses"}
//                                                   waits until a page whose address contains
//                                                   "url" has loaded in a web view of a window
//                                                   of that class: a load that began after the
//                                                   last step that acted began (a reload that a
//                                                   click caused, however soon it was done; not
//                                                   one already under way then) and that no
//                                                   earlier wait took, so two waits want two
//                                                   loads; a load that failed ends no wait.
//                                                   Steps that wait, pause, take a screenshot or
//                                                   read (exists, text, size, child) do not act.
//                                                   Records the page's address as "url"
//                                                   ("timeoutMs", 20000)
//     {"op":"hover","object":"hand"}                moves the pointer to the middle of that child
//                                                   (shown or not), as a pupil's mouse would; records
//                                                   the window and the widget there as "hit"
//     {"op":"key","key":"Return"}                   a key press on the focused child (else the window)
//     {"op":"waitText","object":"label_Title","text":".."}  waits until that label or button
//                                                   of the current window shows the text; with
//                                                   "property":"styleSheet","contains":".." until
//                                                   that property holds the text; with
//                                                   "changed":true until it shows another text
//                                                   than at the step's start (a play time moving on)
//     {"op":"waitWidget","class":"zorv::SEffectDialog"}  waits until a visible widget of that
//                                                   class (or a subclass) is inside the current
//                                                   window ("timeoutMs", 20000) and records it as
//                                                   {"event":"widget","index":..,"class":..,
//                                                    "geometry":[x, y, width, height]} (in the window);
//                                                   with "visible":false, waits until there is none
//     {"op":"close"}                                closes the current window
//     {"op":"trigger","text":"退出"}                 triggers the current window's action of that text
//     {"op":"screenshot","name":".."}               $KAVOLO_TEST_ARTIFACTS/<name>.png of the window;
//                                                   with "drawn":true once every visible web view in
//                                                   it shows more than its ground (one sample in fifty
//                                                   of another colour; "timeoutMs", 20000); with
//                                                   "showing":[{"colour":"#rrggbb","tolerance":45,
//                                                   "area":[l,t,w,h],"share":0.5}] once each area
//                                                   is covered by its colour beyond that share
//                                                   ("area":"page": the box of the element that the
//                                                   last clickPage step found)
//     {"op":"text","object":"label_memory"}         the child's text, recorded as "text" in its step
//     {"op":"text","object":"curriculum","property":"styleSheet"}  another property of it, likewise
//     {"op":"waitPicture","object":"playerdialog"}  waits until that child of the current window
//                                                   shows a picture: one sample in fifty of its part
//                                                   of the window's grab differs from its most
//                                                   common colour ("timeoutMs", 20000); records the
//                                                   wall clock of the grab that showed it as "epoch"
//     {"op":"exists","object":"playerdialog"}       the current window holds a widget of that name
//     {"op":"pause","ms":1000}                      lets the client run that long (pages load)
//     {"op":"waitFile","path":".."}                 waits until the test has made that file, once
//                                                   it saw what the next steps must follow
//                                                   ("timeoutMs", 20000)
//     {"op":"size"}                                 the current window's size, recorded as "width"
//                                                   and "height" in its step
//     {"op":"child","object":"playerdialog"}        the class of the current window's first
//                                                   descendant of that name, recorded as "class"
//   Every "timeoutMs" is multiplied by KAVOLO_TEST_TIME_SCALE (timescale.h).
//   A click is recorded, then made from the event loop; the next step runs at the next poll,
//   so a modal window that the click opens runs the steps after it.
//   A step waits while a modal box is open, except a "wait" for the class of that modal
//   window, and the steps after it while it is the current window.
// - once the login window is up and no box is open:
//                                          {"event":"running","applicationName":..,"remoteDebugging":..,
//                                           "messageHandler":..,"shellCalls":[..],"cefInitialized":..,
//                                           "cefSwitches":[..],"chromiumFlags":..,"cefUsers":..}
//   and, once the media back end has loaded, {"event":"mediaWarm"}
//   then, with KAVOLO_TEST_WARN=<text>, a Qt warning without context, and with
//   KAVOLO_TEST_QUIT=1 it ends the event loop;
// - when the event loop ends:              {"event":"quit","cefInitialized":..}
// - when the application object goes:      {"event":"exit","cefInitialized":..,"cefUsers":..,
//                                           "messageHandler":..,"shellCalls":[..]}
#include "app/qtmessagehandler.h"
#include "cefview/ccefmanager.h"
#include "home/qtloginform.h"
#include "platform/av/backendwarmup.h"
#include "platform/cef/cefruntime.h"
#include "platform/shell/desktopshell.h"
#include "screenshots.h"
#include "timescale.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

QString probeFile()
{
    return qEnvironmentVariable("KAVOLO_TEST_PROBE");
}

// The probe's clock, shared by the window events and the steps.
qint64 probeMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void record(const QJsonObject &entry)
{
    QFile file(probeFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

bool ownMessageHandlerInstalled()
{
    // Looking at the current handler means swapping it out for a moment.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(current);
    return current == &zorv::qtMessageHandler;
}

QJsonArray shellCalls()
{
    return QJsonArray::fromStringList(zorv::platform::shell::recordedCalls());
}

// What a click or the pointer at a screen point reaches, as a step records it
// ("hit"): the window's class, the widget's class and its object name.
QString hitName(const QWidget *hit)
{
    if (!hit)
        return {};
    return QString::fromLatin1(hit->window()->metaObject()->className()) + QLatin1Char(' ')
           + QString::fromLatin1(hit->metaObject()->className()) + QLatin1Char(' ') + hit->objectName();
}

// Every visible web view of `window` shows more than its ground in `shot`
// (the window's grab): at least one sample in fifty over the view differs
// from the view's most common colour.
bool pagesDrawn(QWidget *window, const QImage &shot)
{
    for (QWebEngineView *view : window->findChildren<QWebEngineView *>()) {
        if (!view->isVisible() || view->width() < 8 || view->height() < 8)
            continue;
        const QRect area = QRect(view->mapTo(window, QPoint(0, 0)), view->size()).intersected(shot.rect());
        if (area.width() < 8 || area.height() < 8)
            return false;
        if (kavolo::test::shot::variedShare(shot, 0, kavolo::test::shot::areaOf(shot, area)) < 0.02)
            return false;
    }
    return true;
}

// Whether `image` shows every one of `marks`: {"colour":"#rrggbb","tolerance":..,
// "area":[left, top, width, height] (fractions of the picture),"share":..}, the colour
// over more than that share of the area.
// An "area" of "page" is `pageBox` (pixels of the picture).
bool showsAll(const QImage &image, const QJsonArray &marks, const QRect &pageBox)
{
    for (const QJsonValue &value : marks) {
        const QJsonObject mark = value.toObject();
        QRectF share;
        if (mark.value(QStringLiteral("area")).toString() == QLatin1String("page")) {
            const QRect box = pageBox.intersected(image.rect());
            if (box.width() < 2 || box.height() < 2)
                return false;
            share = kavolo::test::shot::areaOf(image, box);
        } else {
            const QJsonArray area = mark.value(QStringLiteral("area")).toArray();
            share = QRectF(area.at(0).toDouble(), area.at(1).toDouble(), area.at(2).toDouble(), area.at(3).toDouble());
        }
        if (kavolo::test::shot::colourShare(image, QColor(mark.value(QStringLiteral("colour")).toString()),
                                            mark.value(QStringLiteral("tolerance")).toInt(45), share)
            <= mark.value(QStringLiteral("share")).toDouble())
            return false;
    }
    return true;
}

// Stands in for the desktop's browser and file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void openUrl(const QUrl &url)
    {
        record({{QStringLiteral("event"), QStringLiteral("openUrl")}, {QStringLiteral("url"), url.toString()}});
    }
};

class StartupProbe : public QObject
{
public:
    explicit StartupProbe(QObject *parent)
        : QObject(parent)
    {
        probeMs();
        qApp->installEventFilter(this);
        connect(&m_poll, &QTimer::timeout, this, &StartupProbe::poll);
        m_poll.start(50);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [] {
            record({{QStringLiteral("event"), QStringLiteral("quit")},
                    {QStringLiteral("cefInitialized"), zorv::platform::cef::isInitialized()}});
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Windows of the platform (QWidgetWindow) get Show and Hide too: only a widget is
        // taken for one, as a cast of anything else is undefined.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            noteWatched(static_cast<QWidget *>(watched), true);
            if (auto view = qobject_cast<QWebEngineView *>(watched))
                followLoads(view);
        }
        // Posted when a widget is made: a web view is followed from its
        // first page on, hidden or not.
        else if (event->type() == QEvent::PolishRequest && watched->isWidgetType()) {
            if (auto view = qobject_cast<QWebEngineView *>(watched))
                followLoads(view);
        }
        else if (event->type() == QEvent::Paint && watched->isWidgetType())
            notePainted(static_cast<QWidget *>(watched));
        else if (event->type() == QEvent::Hide && watched->isWidgetType())
            m_awaitingPaint.remove(static_cast<QWidget *>(watched));
        const bool shown = event->type() == QEvent::Show;
        if ((shown || event->type() == QEvent::Hide) && watched->isWidgetType()) {
            auto widget = static_cast<QWidget *>(watched);
            if (widget->isWindow()) {
                QJsonObject entry{{QStringLiteral("event"), shown ? QStringLiteral("shown") : QStringLiteral("hidden")},
                                  {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                                  {QStringLiteral("title"), widget->windowTitle()},
                                  {QStringLiteral("ms"), probeMs()}};
                if (shown) {
                    entry.insert(QStringLiteral("width"), widget->width());
                    entry.insert(QStringLiteral("height"), widget->height());
                    entry.insert(QStringLiteral("modal"), widget->isModal());
                }
                record(entry);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Follows the pages `view` loads: when each began and, once it finished,
    // in which window, at which address (waitPageLoad, and a "pageLoad" event).
    void followLoads(QWebEngineView *view)
    {
        if (m_loadBegan.contains(view))
            return;
        // A load under way before the probe knew the view is taken to have
        // begun now: the view is made just before it loads its first page.
        m_loadBegan.insert(view, ++m_tick);
        connect(view, &QObject::destroyed, this, [this, view] { m_loadBegan.remove(view); });
        connect(view, &QWebEngineView::loadStarted, this, [this, view] { m_loadBegan.insert(view, ++m_tick); });
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) { noteLoaded(view, ok); });
    }

    void noteLoaded(QWebEngineView *view, bool ok)
    {
        // A load ends once: a second end without a new beginning is not another page.
        const quint64 began = std::exchange(m_loadBegan[view], 0);
        const QString windowClass = QString::fromLatin1(view->window()->metaObject()->className());
        const QString url = view->url().toString();
        record({{QStringLiteral("event"), QStringLiteral("pageLoad")},
                {QStringLiteral("window"), windowClass},
                {QStringLiteral("url"), url},
                {QStringLiteral("ok"), ok},
                {QStringLiteral("ms"), probeMs()}});
        // Loads that began before the last step that acted can end no wait,
        // nor can a load that failed.
        m_pageLoads.erase(std::remove_if(m_pageLoads.begin(), m_pageLoads.end(),
                                         [this](const PageLoad &load) { return load.began <= m_actionTick; }),
                          m_pageLoads.end());
        if (ok && began > m_actionTick)
            m_pageLoads.append({windowClass, url, began});
    }

    // The classes of KAVOLO_TEST_WATCH that `widget` is (or inherits), first
    // the one named in the list first.
    QString watchedClass(const QWidget *widget) const
    {
        for (const QByteArray &name : m_watch) {
            if (widget->inherits(name.constData()))
                return QString::fromLatin1(name);
        }
        return {};
    }

    // A watched widget is on screen once it or a child drawn inside it (not
    // a window of its own) paints: a window wholly covered by its page view
    // gets no paint itself, only the view does.
    void notePainted(QWidget *widget)
    {
        if (m_awaitingPaint.isEmpty())
            return;
        for (QWidget *painted = widget; painted; painted = painted->parentWidget()) {
            if (m_awaitingPaint.contains(painted))
                noteWatched(painted, false);
            if (painted->isWindow())
                break;
        }
    }

    void noteWatched(QWidget *widget, bool shown)
    {
        if (m_watch.isEmpty())
            return;
        if (!shown && !m_awaitingPaint.contains(widget))
            return;
        const QString watched = watchedClass(widget);
        if (watched.isEmpty())
            return;
        if (shown)
            m_awaitingPaint.insert(widget);
        else
            m_awaitingPaint.remove(widget);
        record({{QStringLiteral("event"), shown ? QStringLiteral("watchShown") : QStringLiteral("watchPainted")},
                {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                {QStringLiteral("watched"), watched},
                {QStringLiteral("epoch"), QDateTime::currentMSecsSinceEpoch()},
                {QStringLiteral("ms"), probeMs()}});
    }

    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto box = qobject_cast<QMessageBox *>(modal)) {
            answer(box);
            return;
        }
        if (auto dialog = qobject_cast<QDialog *>(modal); dialog && !leftToSteps(dialog))
            answerDialog(dialog);
        runSteps();
        if (m_running && !m_mediaWarmTold && QtAV::mediaBackendWarm()) {
            m_mediaWarmTold = true;
            record({{QStringLiteral("event"), QStringLiteral("mediaWarm")}});
        }
        if (m_running || !loginWindowShown())
            return;
        m_running = true;
        const QByteArray debugging = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        record({{QStringLiteral("event"), QStringLiteral("running")},
                {QStringLiteral("applicationName"), QCoreApplication::applicationName()},
                {QStringLiteral("remoteDebugging"),
                 qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING") ? QJsonValue(QString::fromUtf8(debugging))
                                                                           : QJsonValue()},
                {QStringLiteral("messageHandler"), ownMessageHandlerInstalled()},
                {QStringLiteral("shellCalls"), shellCalls()},
                {QStringLiteral("cefInitialized"), zorv::platform::cef::isInitialized()},
                {QStringLiteral("cefSwitches"), QJsonArray::fromStringList(zorv::platform::cef::appliedSwitches())},
                {QStringLiteral("chromiumFlags"), QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))},
                {QStringLiteral("cefUsers"), CCefManager::instance().users()}});
        const QString warning = qEnvironmentVariable("KAVOLO_TEST_WARN");
        if (!warning.isEmpty())
            QMessageLogger().warning("%s", qPrintable(warning));
        if (qEnvironmentVariableIsSet("KAVOLO_TEST_QUIT"))
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    void answer(QMessageBox *box)
    {
        if (m_answered == box)
            return;
        m_answered = box;
        QJsonArray buttons;
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        record({{QStringLiteral("event"), QStringLiteral("modal")},
                {QStringLiteral("title"), box->windowTitle()},
                {QStringLiteral("text"), box->text()},
                {QStringLiteral("icon"), int(box->icon())},
                {QStringLiteral("buttons"), buttons}});
        QAbstractButton *button = box->defaultButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().constFirst();
        if (button)
            button->click();
    }

    void answerDialog(QDialog *dialog)
    {
        if (m_answeredDialog == dialog)
            return;
        m_answeredDialog = dialog;
        QJsonArray texts;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts.append(label->text());
        }
        QJsonArray buttons;
        QAbstractButton *choice = nullptr;
        QAbstractButton *first = nullptr;
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            buttons.append(button->text().isEmpty() ? button->objectName() : button->text());
            auto push = qobject_cast<QPushButton *>(button);
            if (!choice && push && push->isDefault())
                choice = button;
            if (!first && !button->text().isEmpty())
                first = button;
            if (button->text() == QStringLiteral("确定"))
                choice = button;
        }
        if (!choice)
            choice = first;
        record({{QStringLiteral("event"), QStringLiteral("modal")},
                {QStringLiteral("class"), QString::fromLatin1(dialog->metaObject()->className())},
                {QStringLiteral("title"), dialog->windowTitle()},
                {QStringLiteral("texts"), texts},
                {QStringLiteral("buttons"), buttons},
                {QStringLiteral("answered"), choice ? QJsonValue(choice->text()) : QJsonValue()}});
        if (choice)
            QTimer::singleShot(0, choice, [choice] { QTest::mouseClick(choice, Qt::LeftButton); });
    }

    QWidget *findWindow(const QString &className) const
    {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->isVisible() && QString::fromLatin1(window->metaObject()->className()) == className)
                return window;
        }
        return nullptr;
    }

    // A visible widget of that class (or a subclass) inside the current window.
    QWidget *findVisibleChild(const QString &className) const
    {
        const QByteArray name = className.toLatin1();
        const QList<QWidget *> children = m_window->findChildren<QWidget *>();
        for (QWidget *child : children) {
            if (child->inherits(name.constData()) && child->isVisibleTo(m_window) && m_window->isVisible())
                return child;
        }
        return nullptr;
    }

    // The step's "object" in the current window; with "within", inside the
    // first visible widget of that class (names such as closeBtn recur in
    // several dialogs of one window).
    QWidget *namedChild(const QJsonObject &step) const
    {
        const QString name = step.value(QStringLiteral("object")).toString();
        const QString within = step.value(QStringLiteral("within")).toString();
        QWidget *scope = within.isEmpty() ? m_window.data() : findVisibleChild(within);
        return scope ? scope->findChild<QWidget *>(name) : nullptr;
    }

    // One step as it runs: what it records beside its index, op, ok and ms
    // ("text", "hit", "box", ...) and the click it makes from the event loop
    // once it is recorded. A click is made after its step is recorded, and
    // the next steps wait for the next poll: a modal window that the click
    // opens runs them in its own event loop (this poll's timer does not fire
    // again while its handler runs).
    struct StepRun
    {
        QJsonObject step;
        bool ok = true;
        QJsonObject extra;
        QPointer<QObject> clickContext;
        std::function<void()> click;

        QString string(const char *key) const { return step.value(QLatin1String(key)).toString(); }
        // `action` runs from the event loop, while `context` lives.
        void clickLater(QObject *context, std::function<void()> action)
        {
            clickContext = context;
            click = std::move(action);
        }
        // A click at the middle of `widget`, sent to the widget itself.
        void clickMiddleLater(QWidget *widget)
        {
            QPointer<QWidget> target = widget;
            clickLater(widget, [target] {
                if (target)
                    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
            });
        }
    };

    // A step's handler: Done once the step has its outcome (run.ok), Waiting
    // to be asked again at the next poll.
    enum class Outcome { Done, Waiting };
    using StepHandler = Outcome (StartupProbe::*)(StepRun &);
    // Steps that act (on the client) begin what a later waitPageLoad waits
    // for; waits, pauses, screenshots and reads do not act. Steps on the
    // current window fail at once without one.
    enum StepTrait { Waits = 0, Acts = 1, OnWindow = 2 };
    struct StepKind
    {
        StepHandler run;
        int traits;
    };

    // Every step by its "op": a new step is one line here and its handler.
    static const QHash<QString, StepKind> &stepKinds()
    {
        static const QHash<QString, StepKind> kinds{
            {QStringLiteral("wait"), {&StartupProbe::stepWait, Waits}},
            {QStringLiteral("waitText"), {&StartupProbe::stepWaitText, Waits}},
            {QStringLiteral("waitWidget"), {&StartupProbe::stepWaitWidget, Waits}},
            {QStringLiteral("waitVisible"), {&StartupProbe::stepWaitVisible, Waits}},
            {QStringLiteral("waitFile"), {&StartupProbe::stepWaitFile, Waits}},
            {QStringLiteral("waitPageLoad"), {&StartupProbe::stepWaitPageLoad, Waits}},
            {QStringLiteral("pause"), {&StartupProbe::stepPause, Waits}},
            {QStringLiteral("type"), {&StartupProbe::stepType, Acts | OnWindow}},
            {QStringLiteral("click"), {&StartupProbe::stepClick, Acts | OnWindow}},
            {QStringLiteral("clickPage"), {&StartupProbe::stepClickPage, Acts | OnWindow}},
            {QStringLiteral("clickAt"), {&StartupProbe::stepClickAt, Acts | OnWindow}},
            {QStringLiteral("clickText"), {&StartupProbe::stepClickText, Acts | OnWindow}},
            {QStringLiteral("hover"), {&StartupProbe::stepHover, Acts | OnWindow}},
            {QStringLiteral("key"), {&StartupProbe::stepKey, Acts | OnWindow}},
            {QStringLiteral("close"), {&StartupProbe::stepClose, Acts | OnWindow}},
            {QStringLiteral("trigger"), {&StartupProbe::stepTrigger, Acts | OnWindow}},
            {QStringLiteral("screenshot"), {&StartupProbe::stepScreenshot, Waits | OnWindow}},
            {QStringLiteral("waitPicture"), {&StartupProbe::stepWaitPicture, Waits | OnWindow}},
            {QStringLiteral("exists"), {&StartupProbe::stepExists, Waits | OnWindow}},
            {QStringLiteral("text"), {&StartupProbe::stepText, Waits | OnWindow}},
            {QStringLiteral("size"), {&StartupProbe::stepSize, Waits | OnWindow}},
            {QStringLiteral("child"), {&StartupProbe::stepChild, Waits | OnWindow}},
        };
        return kinds;
    }

    static bool stepActs(const QJsonObject &step)
    {
        const QString op = step.value(QStringLiteral("op")).toString();
        const auto kind = stepKinds().constFind(op);
        // A clickPage that only waits for its element does not act.
        return kind != stepKinds().constEnd() && (kind->traits & Acts)
               && !(op == QLatin1String("clickPage") && !step.value(QStringLiteral("click")).toBool(true));
    }

    void runSteps()
    {
        if (m_steps.isEmpty() && !m_stepsLoaded) {
            m_stepsLoaded = true;
            m_steps = QJsonDocument::fromJson(qgetenv("KAVOLO_TEST_STEPS")).array();
        }
        // A step never runs under a modal box (the box is answered first), except
        // a wait for the modal window itself and the steps on it once it is current.
        while (m_step < m_steps.size() && stepMayRun(m_steps.at(m_step).toObject())) {
            StepRun run;
            run.step = m_steps.at(m_step).toObject();
            const QString op = run.string("op");
            const qint64 began = probeMs();
            if (stepActs(run.step) && m_actionStep != m_step) {
                m_actionStep = m_step;
                m_actionTick = ++m_tick;
            }
            const auto kind = stepKinds().constFind(op);
            if (kind == stepKinds().constEnd() || ((kind->traits & OnWindow) && !m_window))
                run.ok = false;
            else if ((this->*(kind->run))(run) == Outcome::Waiting)
                return;
            QJsonObject done = run.extra;
            done.insert(QStringLiteral("event"), QStringLiteral("step"));
            done.insert(QStringLiteral("index"), m_step);
            done.insert(QStringLiteral("op"), op);
            done.insert(QStringLiteral("ok"), run.ok);
            done.insert(QStringLiteral("ms"), began);
            record(done);
            ++m_step;
            if (run.click && run.clickContext) {
                QTimer::singleShot(0, run.clickContext, run.click);
                return;
            }
        }
    }

    // A step that waits until `holds`: Waiting while it may wait longer (up
    // to its "timeoutMs", see mayWaitLonger) and `mayWait` allows it, else
    // Done, failed when it never held.
    Outcome waitedFor(StepRun &run, bool holds, bool mayWait = true)
    {
        if (!holds) {
            if (mayWait && mayWaitLonger(run.step))
                return Outcome::Waiting;
            run.ok = false;
        }
        m_waiting.invalidate();
        return Outcome::Done;
    }

    Outcome stepWait(StepRun &run)
    {
        QWidget *window = findWindow(run.string("class"));
        const Outcome outcome = waitedFor(run, window);
        if (outcome == Outcome::Done)
            m_window = window;
        return outcome;
    }

    // A child of the current window (a label or a button) shows the text,
    // contains "contains" or matches the pattern "matches" (up to
    // "timeoutMs", 20000).
    Outcome stepWaitText(StepRun &run)
    {
        auto widget = m_window ? m_window->findChild<QWidget *>(run.string("object")) : nullptr;
        const QByteArray property = run.step.value(QStringLiteral("property")).toString(QStringLiteral("text")).toUtf8();
        const QString shown = widget ? widget->property(property.constData()).toString() : QString();
        const QString contains = run.string("contains");
        const QString pattern = run.string("matches");
        const bool changed = run.step.value(QStringLiteral("changed")).toBool();
        if (changed && widget && m_textAtStart.isNull())
            m_textAtStart = shown;
        const bool showing = changed ? widget && shown != m_textAtStart
                             : !pattern.isEmpty() ? QRegularExpression(pattern).match(shown).hasMatch()
                             : !contains.isEmpty() ? shown.contains(contains)
                                                   : shown == run.string("text");
        const Outcome outcome = waitedFor(run, widget && showing, widget);
        if (outcome == Outcome::Done)
            m_textAtStart = QString();
        return outcome;
    }

    Outcome stepWaitWidget(StepRun &run)
    {
        QWidget *widget = m_window ? findVisibleChild(run.string("class")) : nullptr;
        if (m_window && !run.step.value(QStringLiteral("visible")).toBool(true))
            return waitedFor(run, !widget);
        if (widget) {
            const QPoint topLeft = widget->mapTo(m_window, QPoint(0, 0));
            record({{QStringLiteral("event"), QStringLiteral("widget")},
                    {QStringLiteral("index"), m_step},
                    {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                    {QStringLiteral("geometry"), QJsonArray{topLeft.x(), topLeft.y(), widget->width(), widget->height()}}});
        }
        return waitedFor(run, widget, m_window);
    }

    Outcome stepWaitVisible(StepRun &run)
    {
        QWidget *child = m_window ? namedChild(run.step) : nullptr;
        const bool wanted = run.step.value(QStringLiteral("visible")).toBool(true);
        return waitedFor(run, m_window && (child && child->isVisible()) == wanted, m_window);
    }

    // The test has seen what the steps after this one must follow (a request
    // at the school server) and made the file.
    Outcome stepWaitFile(StepRun &run)
    {
        return waitedFor(run, QFile::exists(run.string("path")));
    }

    // A page of a web view in a window of the step's "class", whose address
    // contains the step's "url", finished loading: a load that began after
    // the last step that acted (not one already under way then), and that no
    // earlier wait took. Records the page's address as "url".
    Outcome stepWaitPageLoad(StepRun &run)
    {
        const QString windowClass = run.string("class");
        const QString address = run.string("url");
        const auto load = std::find_if(m_pageLoads.begin(), m_pageLoads.end(), [&](const PageLoad &candidate) {
            return candidate.began > m_actionTick && candidate.windowClass == windowClass
                   && candidate.url.contains(address);
        });
        if (load == m_pageLoads.end())
            return waitedFor(run, false);
        // Taken: no later wait ends with it.
        run.extra.insert(QStringLiteral("url"), load->url);
        m_pageLoads.erase(load);
        return waitedFor(run, true);
    }

    Outcome stepPause(StepRun &run)
    {
        if (!m_waiting.isValid())
            m_waiting.start();
        if (m_waiting.elapsed() < run.step.value(QStringLiteral("ms")).toInt())
            return Outcome::Waiting;
        m_waiting.invalidate();
        return Outcome::Done;
    }

    // A child that a step before brings (a control bar that the pointer
    // shows, a pop-up that a click opens) may take a while on a busy machine.
    QWidget *shownChild(StepRun &run, Outcome *outcome)
    {
        QWidget *child = namedChild(run.step);
        *outcome = waitedFor(run, child && child->isVisible());
        return run.ok ? child : nullptr;
    }

    Outcome stepType(StepRun &run)
    {
        Outcome outcome;
        QWidget *child = shownChild(run, &outcome);
        if (outcome == Outcome::Done && child) {
            child->setFocus(Qt::OtherFocusReason);
            for (const QChar c : run.string("text")) {
                if (c.unicode() < 0x80)
                    QTest::keyClick(child, c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, child, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
        return outcome;
    }

    Outcome stepClick(StepRun &run)
    {
        Outcome outcome;
        QWidget *child = shownChild(run, &outcome);
        if (outcome == Outcome::Done && child)
            run.clickMiddleLater(child);
        return outcome;
    }

    // Waits (asking again every 500 ms while the page is still coming) until
    // a page of the current window has the element, then uses it.
    Outcome stepClickPage(StepRun &run)
    {
        if (!m_waiting.isValid())
            m_waiting.start();
        if (!m_pageHit.isEmpty()) {
            useFoundElement(run);
            return Outcome::Done;
        }
        if (m_waiting.elapsed() >= stepTimeoutMs(run.step)) {
            m_waiting.invalidate();
            m_pageAskedAt = -1;
            ++m_pageGeneration;
            run.ok = false;
            return Outcome::Done;
        }
        if (m_pageAskedAt < 0 || m_waiting.elapsed() - m_pageAskedAt >= 500) {
            m_pageAskedAt = m_waiting.elapsed();
            askPageElement(run.string("selector"));
        }
        return Outcome::Waiting;
    }

    // The element a page answered for the clickPage step: its box recorded,
    // and (unless "click" is false) a click at its middle through the window.
    void useFoundElement(StepRun &run)
    {
        const QJsonArray rect = m_pageHit;
        QWebEngineView *view = m_pageView;
        m_pageHit = QJsonArray();
        m_pageAskedAt = -1;
        ++m_pageGeneration;
        m_waiting.invalidate();
        run.ok = view && view->isVisible() && m_window->windowHandle();
        if (!run.ok)
            return;
        const double zoom = view->zoomFactor();
        m_pageBox = QRect(view->mapTo(m_window, QPoint(int(rect.at(0).toDouble() * zoom), int(rect.at(1).toDouble() * zoom))),
                          QSize(int(rect.at(2).toDouble() * zoom), int(rect.at(3).toDouble() * zoom)));
        run.extra.insert(QStringLiteral("box"), QJsonArray{m_pageBox.x(), m_pageBox.y(), m_pageBox.width(), m_pageBox.height()});
        if (!run.step.value(QStringLiteral("click")).toBool(true))
            return;
        const QPoint inView(int((rect.at(0).toDouble() + rect.at(2).toDouble() / 2) * zoom),
                            int((rect.at(1).toDouble() + rect.at(3).toDouble() / 2) * zoom));
        const QPoint point = view->mapTo(m_window, inView);
        QPointer<QWindow> window = m_window->windowHandle();
        run.extra.insert(QStringLiteral("x"), point.x());
        run.extra.insert(QStringLiteral("y"), point.y());
        run.extra.insert(QStringLiteral("hit"), hitName(QApplication::widgetAt(m_window->mapToGlobal(point))));
        run.clickLater(window, [window, point] {
            if (!window)
                return;
            QTest::mouseMove(window, point);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point);
        });
    }

    Outcome stepClickAt(StepRun &run)
    {
        // A widget just shown or hidden moves its neighbours only once
        // its layout runs: place everything where the pupil sees it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *child = namedChild(run.step);
        run.ok = child && child->isVisible() && child->window()->windowHandle();
        if (!run.ok)
            return Outcome::Done;
        const QPoint global = child->mapToGlobal(child->rect().center());
        QWidget *hit = QApplication::widgetAt(global);
        run.extra.insert(QStringLiteral("hit"), hitName(hit));
        run.ok = hit && (hit == child || child->isAncestorOf(hit));
        if (!run.ok)
            return Outcome::Done;
        QPointer<QWidget> window = child->window();
        QPointer<QWidget> target = child;
        run.clickLater(window, [window, target, global] {
            QWindow *handle = window ? window->windowHandle() : nullptr;
            if (!handle)
                return;
            // Where the child is now, should anything have moved it
            // since the step; the press still goes to the window.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QPoint now = target ? target->mapToGlobal(target->rect().center()) : global;
            // The pointer arrives first, as a pupil's hand brings it.
            const QPoint local = handle->mapFromGlobal(now);
            QTest::mouseMove(handle, local);
            QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, local);
        });
        return Outcome::Done;
    }

    Outcome stepClickText(StepRun &run)
    {
        const QString wanted = run.string("text");
        for (QAbstractButton *button : m_window->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->text() == wanted) {
                run.clickMiddleLater(button);
                return Outcome::Done;
            }
        }
        run.ok = false;
        return Outcome::Done;
    }

    // Overlay buttons and the control bar come and go with the pointer
    // entering, moving over and leaving their frame.
    Outcome stepHover(StepRun &run)
    {
        QWidget *child = namedChild(run.step);
        run.ok = child;
        if (child) {
            // From a little aside first: a pointer already on the middle
            // would not move at all.
            const QPoint centre = child->rect().center();
            QCursor::setPos(child->mapToGlobal(centre + QPoint(12, 12)));
            QTest::mouseMove(child, centre);
            run.extra.insert(QStringLiteral("hit"), hitName(QApplication::widgetAt(child->mapToGlobal(centre))));
        }
        return Outcome::Done;
    }

    Outcome stepKey(StepRun &run)
    {
        const QString name = run.string("key");
        const Qt::Key key = name == QLatin1String("Return")   ? Qt::Key_Return
                            : name == QLatin1String("Enter")  ? Qt::Key_Enter
                            : name == QLatin1String("Escape") ? Qt::Key_Escape
                                                              : Qt::Key_unknown;
        QWidget *target = m_window->focusWidget() ? m_window->focusWidget() : m_window.data();
        run.ok = key != Qt::Key_unknown;
        if (run.ok)
            QTest::keyClick(target, key);
        return Outcome::Done;
    }

    Outcome stepClose(StepRun &)
    {
        m_window->close();
        return Outcome::Done;
    }

    Outcome stepTrigger(StepRun &run)
    {
        QAction *found = nullptr;
        for (QAction *action : m_window->findChildren<QAction *>()) {
            if (action->text() == run.string("text"))
                found = action;
        }
        run.ok = found;
        if (found)
            QTimer::singleShot(0, found, &QAction::trigger);
        return Outcome::Done;
    }

    Outcome stepScreenshot(StepRun &run)
    {
        const QString dir = qEnvironmentVariable("KAVOLO_TEST_ARTIFACTS");
        const QPixmap shot = m_window->grab();
        // A web view shows nothing until its page's first paint: with
        // "drawn" the grab is taken again until every page in it shows more
        // than its background.
        // With "showing" it is taken again until the picture shows what
        // the test looks for (a playing clip, not its first dark frames).
        const bool shows = (!run.step.value(QStringLiteral("drawn")).toBool() || pagesDrawn(m_window, shot.toImage()))
                           && showsAll(shot.toImage(), run.step.value(QStringLiteral("showing")).toArray(), m_pageBox);
        if (waitedFor(run, shows) == Outcome::Waiting)
            return Outcome::Waiting;
        QDir().mkpath(dir);
        run.ok = run.ok && !dir.isEmpty()
                 && shot.save(QDir(dir).filePath(run.string("name") + QStringLiteral(".png")));
        return Outcome::Done;
    }

    Outcome stepWaitPicture(StepRun &run)
    {
        QWidget *child = m_window->findChild<QWidget *>(run.string("object"));
        bool shows = false;
        const qint64 grabbed = QDateTime::currentMSecsSinceEpoch();
        if (child && child->isVisible() && child->width() >= 8 && child->height() >= 8) {
            const QImage shot = m_window->grab().toImage();
            const QRect area = QRect(child->mapTo(m_window, QPoint(0, 0)), child->size()).intersected(shot.rect());
            if (area.width() >= 8 && area.height() >= 8)
                shows = kavolo::test::shot::variedShare(shot, 0, kavolo::test::shot::areaOf(shot, area)) >= 0.02;
        }
        run.extra.insert(QStringLiteral("epoch"), grabbed);
        return waitedFor(run, shows);
    }

    // The current window holds a widget of that object name.
    Outcome stepExists(StepRun &run)
    {
        run.ok = m_window->findChild<QWidget *>(run.string("object")) != nullptr;
        return Outcome::Done;
    }

    // The child's "text", or the property the step names ("styleSheet").
    Outcome stepText(StepRun &run)
    {
        const QWidget *child = namedChild(run.step);
        const QByteArray property = run.step.value(QStringLiteral("property")).toString(QStringLiteral("text")).toUtf8();
        const QVariant value = child ? child->property(property.constData()) : QVariant();
        run.ok = value.canConvert<QString>();
        if (run.ok)
            run.extra.insert(QStringLiteral("text"), value.toString());
        return Outcome::Done;
    }

    Outcome stepSize(StepRun &run)
    {
        run.extra.insert(QStringLiteral("width"), m_window->width());
        run.extra.insert(QStringLiteral("height"), m_window->height());
        return Outcome::Done;
    }

    Outcome stepChild(StepRun &run)
    {
        const QWidget *child = m_window->findChild<QWidget *>(run.string("object"));
        run.ok = child;
        if (child)
            run.extra.insert(QStringLiteral("class"), QString::fromLatin1(child->metaObject()->className()));
        return Outcome::Done;
    }

    // Asks every visible web view of the current window where `selector` is;
    // the first answer with a box is kept for the clickPage step.
    void askPageElement(const QString &selector)
    {
        const QString script = QStringLiteral(
            "(function(){var e=document.querySelector(%1);if(!e)return null;"
            "e.scrollIntoView({block:'center',inline:'center'});var r=e.getBoundingClientRect();"
            "if(r.width<1||r.height<1)return null;return [r.left,r.top,r.width,r.height];})()")
                                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
        // Answers to an earlier question (an earlier step's element) are dropped.
        const int generation = ++m_pageGeneration;
        for (QWebEngineView *view : m_window->findChildren<QWebEngineView *>()) {
            if (!view->isVisible())
                continue;
            QPointer<QWebEngineView> guarded(view);
            view->page()->runJavaScript(script, [this, guarded, generation](const QVariant &result) {
                const QJsonArray rect = QJsonArray::fromVariantList(result.toList());
                if (guarded && generation == m_pageGeneration && rect.size() == 4 && m_pageHit.isEmpty()) {
                    m_pageHit = rect;
                    m_pageView = guarded;
                }
            });
        }
    }

    bool stepMayRun(const QJsonObject &step) const
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return true;
        if (m_window && modal == m_window)
            return true;
        return step.value(QStringLiteral("op")).toString() == QLatin1String("wait")
               && step.value(QStringLiteral("class")).toString() == QString::fromLatin1(modal->metaObject()->className());
    }

    static bool leftToSteps(const QDialog *dialog)
    {
        const QStringList classes = qEnvironmentVariable("KAVOLO_TEST_LEAVE").split(QLatin1Char(','), Qt::SkipEmptyParts);
        return classes.contains(QString::fromLatin1(dialog->metaObject()->className()));
    }

    static bool loginWindowShown()
    {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (qobject_cast<zorv::QtLoginForm *>(window) && window->isVisible())
                return true;
        }
        return false;
    }

    QTimer m_poll;
    // KAVOLO_TEST_WATCH's classes, and the widgets of them shown but not yet painted.
    const QList<QByteArray> m_watch = [] {
        QList<QByteArray> names = qgetenv("KAVOLO_TEST_WATCH").split(',');
        names.removeAll(QByteArray());
        return names;
    }();
    QSet<QWidget *> m_awaitingPaint;
    QPointer<QMessageBox> m_answered;
    QPointer<QDialog> m_answeredDialog;
    QJsonArray m_steps;
    bool m_stepsLoaded = false;
    int m_step = 0;
    // A step's "timeoutMs" (20000), longer on a slower build (timescale.h).
    static int stepTimeoutMs(const QJsonObject &step)
    {
        return kavolo::test::scaledMs(step.value(QStringLiteral("timeoutMs")).toInt(20000));
    }

    // A step waits (the wait began at its first poll) up to its "timeoutMs"
    // (20000): true while it may go on waiting.
    bool mayWaitLonger(const QJsonObject &step)
    {
        if (!m_waiting.isValid())
            m_waiting.start();
        return m_waiting.elapsed() < stepTimeoutMs(step);
    }

    QElapsedTimer m_waiting;
    // What a waitText step with "changed" found at its start (null until then).
    QString m_textAtStart;
    QPointer<QWidget> m_window;
    bool m_running = false;
    bool m_mediaWarmTold = false;
    // The clickPage step's element box, once a page answered.
    QJsonArray m_pageHit;
    QPointer<QWebEngineView> m_pageView;
    // Where (in the window) the element that the last clickPage step found is.
    QRect m_pageBox;
    qint64 m_pageAskedAt = -1;
    int m_pageGeneration = 0;
    // Orders the beginnings of page loads and of the steps that act.
    quint64 m_tick = 0;
    // The last step that acted, and m_tick when it began.
    int m_actionStep = -1;
    quint64 m_actionTick = 0;
    // Every web view the probe follows, with m_tick when its load under way
    // began (0 while none is).
    QHash<QWebEngineView *, quint64> m_loadBegan;
    // The pages that loaded and may still end a waitPageLoad (a load that
    // began after the last step that acted, and that no wait took yet), in
    // the order they finished.
    struct PageLoad
    {
        QString windowClass;
        QString url;
        quint64 began = 0;
    };
    QVector<PageLoad> m_pageLoads;
};

void recordExit()
{
    record({{QStringLiteral("event"), QStringLiteral("exit")},
            {QStringLiteral("cefInitialized"), zorv::platform::cef::isInitialized()},
            {QStringLiteral("cefUsers"), CCefManager::instance().users()},
            {QStringLiteral("messageHandler"), ownMessageHandlerInstalled()},
            {QStringLiteral("shellCalls"), shellCalls()}});
}

// Runs inside the application object's constructor, before main goes on.
void startProbe()
{
    if (probeFile().isEmpty())
        return;
    new StartupProbe(QCoreApplication::instance());
    auto urls = new UrlRecorder(QCoreApplication::instance());
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), urls, "openUrl");
    qAddPostRoutine(recordExit);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

#include "startupprobe.moc"

