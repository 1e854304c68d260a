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
//     {"op":"waitPageLoad","class":"zorv::HomeWidget"}   waits until a page of a web view in
//                                                   a window of that class has finished loading
//                                                   since the last step that acted began (a
//                                                   reload that a click caused, however soon it
//                                                   was done; steps that wait, pause or take a
//                                                   screenshot do not act; "timeoutMs", 20000)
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
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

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
                countLoads(view);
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
    // Counts the pages `view` finishes loading, by the class of its window.
    void countLoads(QWebEngineView *view)
    {
        if (m_loadCounted.contains(view))
            return;
        m_loadCounted.insert(view);
        connect(view, &QObject::destroyed, this, [this, view] { m_loadCounted.remove(view); });
        connect(view, &QWebEngineView::loadFinished, this, [this, view] {
            ++m_loadsByClass[QString::fromLatin1(view->window()->metaObject()->className())];
        });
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

    void runSteps()
    {
        if (m_steps.isEmpty() && !m_stepsLoaded) {
            m_stepsLoaded = true;
            m_steps = QJsonDocument::fromJson(qgetenv("KAVOLO_TEST_STEPS")).array();
        }
        // A step never runs under a modal box (the box is answered first), except
        // a wait for the modal window itself and the steps on it once it is current.
        while (m_step < m_steps.size() && stepMayRun(m_steps.at(m_step).toObject())) {
            const QJsonObject step = m_steps.at(m_step).toObject();
            const QString op = step.value(QStringLiteral("op")).toString();
            const qint64 began = probeMs();
            const bool acts = !op.startsWith(QLatin1String("wait")) && op != QLatin1String("pause")
                              && op != QLatin1String("screenshot")
                              && !(op == QLatin1String("clickPage") && !step.value(QStringLiteral("click")).toBool(true));
            if (acts && m_actionStep != m_step) {
                m_actionStep = m_step;
                m_loadsAtAction = m_loadsByClass;
            }
            bool ok = true;
            // A click is made from the event loop after its step is recorded,
            // and the next steps wait for the next poll: a modal window that
            // the click opens runs them in its own event loop (this poll's
            // timer does not fire again while its handler runs).
            QPointer<QWidget> clickTarget;
            QPointer<QWindow> pageWindow;
            QPoint pagePoint;
            QPointer<QWidget> pointWindow;
            QPointer<QWidget> pointChild;
            QPoint pointGlobal;
            QJsonValue text(QJsonValue::Undefined);
            QJsonObject extra;
            if (op == QLatin1String("waitText")) {
                // A child of the current window (a label or a button) shows the text,
                // contains "contains" or matches the pattern "matches" (up to
                // "timeoutMs", 20000).
                auto widget = m_window ? m_window->findChild<QWidget *>(step.value(QStringLiteral("object")).toString())
                                       : nullptr;
                const QString contains = step.value(QStringLiteral("contains")).toString();
                const QString shown = widget ? widget->property(step.value(QStringLiteral("property"))
                                                                     .toString(QStringLiteral("text"))
                                                                     .toUtf8()
                                                                     .constData())
                                                   .toString()
                                             : QString();
                const QString pattern = step.value(QStringLiteral("matches")).toString();
                const bool changed = step.value(QStringLiteral("changed")).toBool();
                if (changed && widget && m_textAtStart.isNull())
                    m_textAtStart = shown;
                const bool showing = changed ? widget && shown != m_textAtStart
                                     : !pattern.isEmpty() ? QRegularExpression(pattern).match(shown).hasMatch()
                                     : !contains.isEmpty() ? shown.contains(contains)
                                                           : shown == step.value(QStringLiteral("text")).toString();
                if (!widget || !showing) {
                    if (widget && mayWaitLonger(step))
                        return;
                    ok = false;
                }
                m_waiting.invalidate();
                m_textAtStart = QString();
            } else if (op == QLatin1String("wait")) {
                QWidget *window = findWindow(step.value(QStringLiteral("class")).toString());
                if (!window) {
                    if (mayWaitLonger(step))
                        return;
                    ok = false;
                }
                m_waiting.invalidate();
                m_window = window;
            } else if (op == QLatin1String("waitWidget")) {
                QWidget *widget = m_window ? findVisibleChild(step.value(QStringLiteral("class")).toString()) : nullptr;
                const bool wanted = step.value(QStringLiteral("visible")).toBool(true);
                if (m_window && !wanted) {
                    if (widget) {
                        if (mayWaitLonger(step))
                            return;
                        ok = false;
                    }
                } else if (!widget) {
                    if (m_window && mayWaitLonger(step))
                        return;
                    ok = false;
                } else {
                    const QPoint topLeft = widget->mapTo(m_window, QPoint(0, 0));
                    record({{QStringLiteral("event"), QStringLiteral("widget")},
                            {QStringLiteral("index"), m_step},
                            {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                            {QStringLiteral("geometry"),
                             QJsonArray{topLeft.x(), topLeft.y(), widget->width(), widget->height()}}});
                }
                m_waiting.invalidate();
            } else if (op == QLatin1String("waitVisible")) {
                QWidget *child = m_window ? namedChild(step) : nullptr;
                const bool wanted = step.value(QStringLiteral("visible")).toBool(true);
                if (!m_window || (child && child->isVisible()) != wanted) {
                    if (m_window && mayWaitLonger(step))
                        return;
                    ok = false;
                }
                m_waiting.invalidate();
            } else if (op == QLatin1String("pause")) {
                if (!m_waiting.isValid())
                    m_waiting.start();
                if (m_waiting.elapsed() < step.value(QStringLiteral("ms")).toInt())
                    return;
                m_waiting.invalidate();
            } else if (op == QLatin1String("waitFile")) {
                // The test has seen what the steps after this one must follow
                // (a request at the school server) and made the file.
                if (!QFile::exists(step.value(QStringLiteral("path")).toString())) {
                    if (mayWaitLonger(step))
                        return;
                    ok = false;
                }
                m_waiting.invalidate();
            } else if (op == QLatin1String("waitPageLoad")) {
                if (!m_waiting.isValid())
                    m_waiting.start();
                const QString windowClass = step.value(QStringLiteral("class")).toString();
                if (m_loadsByClass.value(windowClass) == m_loadsAtAction.value(windowClass)) {
                    if (m_waiting.elapsed() < stepTimeoutMs(step))
                        return;
                    ok = false;
                }
                m_waiting.invalidate();
            } else if (!m_window) {
                ok = false;
            } else if (op == QLatin1String("type") || op == QLatin1String("click")) {
                // A child that a step before brings (a control bar that the
                // pointer shows, a pop-up that a click opens) may take a while
                // on a busy machine.
                QWidget *child = namedChild(step);
                ok = child && child->isVisible();
                if (!ok && mayWaitLonger(step))
                    return;
                m_waiting.invalidate();
                if (ok && op == QLatin1String("type")) {
                    child->setFocus(Qt::OtherFocusReason);
                    const QString text = step.value(QStringLiteral("text")).toString();
                    for (const QChar c : text) {
                        if (c.unicode() < 0x80)
                            QTest::keyClick(child, c.toLatin1());
                        else
                            QTest::sendKeyEvent(QTest::Click, child, Qt::Key_unknown, QString(c), Qt::NoModifier);
                    }
                } else if (ok) {
                    clickTarget = child;
                }
            } else if (op == QLatin1String("clickPage")) {
                if (!m_waiting.isValid())
                    m_waiting.start();
                if (m_pageHit.isEmpty()) {
                    if (m_waiting.elapsed() >= stepTimeoutMs(step)) {
                        m_waiting.invalidate();
                        m_pageAskedAt = -1;
                        ++m_pageGeneration;
                        ok = false;
                    } else {
                        // Asked again while the page is still coming.
                        if (m_pageAskedAt < 0 || m_waiting.elapsed() - m_pageAskedAt >= 500) {
                            m_pageAskedAt = m_waiting.elapsed();
                            askPageElement(step.value(QStringLiteral("selector")).toString());
                        }
                        return;
                    }
                } else {
                    const QJsonArray rect = m_pageHit;
                    QWebEngineView *view = m_pageView;
                    m_pageHit = QJsonArray();
                    m_pageAskedAt = -1;
                    ++m_pageGeneration;
                    m_waiting.invalidate();
                    ok = view && view->isVisible() && m_window->windowHandle();
                    const double zoom = view ? view->zoomFactor() : 1.0;
                    if (ok) {
                        m_pageBox = QRect(view->mapTo(m_window, QPoint(int(rect.at(0).toDouble() * zoom),
                                                                      int(rect.at(1).toDouble() * zoom))),
                                          QSize(int(rect.at(2).toDouble() * zoom), int(rect.at(3).toDouble() * zoom)));
                        extra.insert(QStringLiteral("box"), QJsonArray{m_pageBox.x(), m_pageBox.y(), m_pageBox.width(),
                                                                      m_pageBox.height()});
                    }
                    if (ok && step.value(QStringLiteral("click")).toBool(true)) {
                        const QPoint inView(int((rect.at(0).toDouble() + rect.at(2).toDouble() / 2) * zoom),
                                            int((rect.at(1).toDouble() + rect.at(3).toDouble() / 2) * zoom));
                        pagePoint = view->mapTo(m_window, inView);
                        pageWindow = m_window->windowHandle();
                        extra.insert(QStringLiteral("x"), pagePoint.x());
                        extra.insert(QStringLiteral("y"), pagePoint.y());
                        extra.insert(QStringLiteral("hit"), hitName(QApplication::widgetAt(m_window->mapToGlobal(pagePoint))));
                    }
                }
            } else if (op == QLatin1String("clickAt")) {
                // A widget just shown or hidden moves its neighbours only once
                // its layout runs: place everything where the pupil sees it.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QWidget *child = namedChild(step);
                ok = child && child->isVisible() && child->window()->windowHandle();
                if (ok) {
                    pointGlobal = child->mapToGlobal(child->rect().center());
                    QWidget *hit = QApplication::widgetAt(pointGlobal);
                    extra.insert(QStringLiteral("hit"), hitName(hit));
                    ok = hit && (hit == child || child->isAncestorOf(hit));
                    if (ok) {
                        pointWindow = child->window();
                        pointChild = child;
                    }
                }
            } else if (op == QLatin1String("clickText")) {
                const QString wanted = step.value(QStringLiteral("text")).toString();
                for (QAbstractButton *button : m_window->findChildren<QAbstractButton *>()) {
                    if (button->isVisible() && button->text() == wanted) {
                        clickTarget = button;
                        break;
                    }
                }
                ok = !clickTarget.isNull();
            } else if (op == QLatin1String("hover")) {
                // Overlay buttons and the control bar come and go with the
                // pointer entering, moving over and leaving their frame.
                QWidget *child = namedChild(step);
                ok = child;
                if (child) {
                    // From a little aside first: a pointer already on the
                    // middle would not move at all.
                    const QPoint centre = child->rect().center();
                    QCursor::setPos(child->mapToGlobal(centre + QPoint(12, 12)));
                    QTest::mouseMove(child, centre);
                    extra.insert(QStringLiteral("hit"), hitName(QApplication::widgetAt(child->mapToGlobal(centre))));
                }
            } else if (op == QLatin1String("key")) {
                const QString name = step.value(QStringLiteral("key")).toString();
                const Qt::Key key = name == QLatin1String("Return")   ? Qt::Key_Return
                                    : name == QLatin1String("Enter")  ? Qt::Key_Enter
                                    : name == QLatin1String("Escape") ? Qt::Key_Escape
                                                                      : Qt::Key_unknown;
                QWidget *target = m_window->focusWidget() ? m_window->focusWidget() : m_window.data();
                ok = key != Qt::Key_unknown;
                if (ok)
                    QTest::keyClick(target, key);
            } else if (op == QLatin1String("close")) {
                m_window->close();
            } else if (op == QLatin1String("trigger")) {
                QAction *found = nullptr;
                for (QAction *action : m_window->findChildren<QAction *>()) {
                    if (action->text() == step.value(QStringLiteral("text")).toString())
                        found = action;
                }
                ok = found;
                if (found)
                    QTimer::singleShot(0, found, &QAction::trigger);
            } else if (op == QLatin1String("screenshot")) {
                const QString dir = qEnvironmentVariable("KAVOLO_TEST_ARTIFACTS");
                const QPixmap shot = m_window->grab();
                // A web view shows nothing until its page's first paint: with
                // "drawn" the grab is taken again until every page in it shows more
                // than its background.
                // With "showing" it is taken again until the picture shows what
                // the test looks for (a playing clip, not its first dark frames).
                if ((step.value(QStringLiteral("drawn")).toBool() && !pagesDrawn(m_window, shot.toImage()))
                    || !showsAll(shot.toImage(), step.value(QStringLiteral("showing")).toArray(), m_pageBox)) {
                    if (mayWaitLonger(step))
                        return;
                    ok = false;
                }
                m_waiting.invalidate();
                QDir().mkpath(dir);
                ok = ok && !dir.isEmpty()
                     && shot.save(QDir(dir).filePath(step.value(QStringLiteral("name")).toString() + QStringLiteral(".png")));
            } else if (op == QLatin1String("waitPicture")) {
                QWidget *child = m_window ? m_window->findChild<QWidget *>(step.value(QStringLiteral("object")).toString())
                                          : nullptr;
                bool shows = false;
                const qint64 grabbed = QDateTime::currentMSecsSinceEpoch();
                if (child && child->isVisible() && child->width() >= 8 && child->height() >= 8) {
                    const QImage shot = m_window->grab().toImage();
                    const QRect area = QRect(child->mapTo(m_window, QPoint(0, 0)), child->size()).intersected(shot.rect());
                    if (area.width() >= 8 && area.height() >= 8) {
                        shows = kavolo::test::shot::variedShare(shot, 0, kavolo::test::shot::areaOf(shot, area)) >= 0.02;
                    }
                }
                if (!shows) {
                    if (m_window && mayWaitLonger(step))
                        return;
                    ok = false;
                }
                m_waiting.invalidate();
                extra.insert(QStringLiteral("epoch"), grabbed);
            } else if (op == QLatin1String("exists")) {
                // The current window holds a widget of that object name.
                ok = m_window->findChild<QWidget *>(step.value(QStringLiteral("object")).toString()) != nullptr;
            } else if (op == QLatin1String("text")) {
                // The child's "text", or the property the step names ("styleSheet").
                const QWidget *child = namedChild(step);
                const QByteArray property = step.value(QStringLiteral("property")).toString(QStringLiteral("text")).toUtf8();
                const QVariant value = child ? child->property(property.constData()) : QVariant();
                ok = value.canConvert<QString>();
                if (ok)
                    text = value.toString();
            } else if (op == QLatin1String("size")) {
                extra.insert(QStringLiteral("width"), m_window->width());
                extra.insert(QStringLiteral("height"), m_window->height());
            } else if (op == QLatin1String("child")) {
                const QWidget *child = m_window->findChild<QWidget *>(step.value(QStringLiteral("object")).toString());
                ok = child;
                if (child)
                    extra.insert(QStringLiteral("class"), QString::fromLatin1(child->metaObject()->className()));
            } else {
                ok = false;
            }
            QJsonObject done{{QStringLiteral("event"), QStringLiteral("step")},
                             {QStringLiteral("index"), m_step},
                             {QStringLiteral("op"), op},
                             {QStringLiteral("ok"), ok},
                             {QStringLiteral("ms"), began}};
            if (!text.isUndefined())
                done.insert(QStringLiteral("text"), text);
            for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
                done.insert(it.key(), it.value());
            record(done);
            ++m_step;
            if (pointWindow) {
                QTimer::singleShot(0, pointWindow, [pointWindow, pointChild, pointGlobal] {
                    QWindow *window = pointWindow->windowHandle();
                    if (!window)
                        return;
                    // Where the child is now, should anything have moved it
                    // since the step; the press still goes to the window.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    const QPoint global =
                        pointChild ? pointChild->mapToGlobal(pointChild->rect().center()) : pointGlobal;
                    // The pointer arrives first, as a pupil's hand brings it.
                    const QPoint local = window->mapFromGlobal(global);
                    QTest::mouseMove(window, local);
                    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, local);
                });
                return;
            }
            if (clickTarget) {
                QTimer::singleShot(0, clickTarget, [clickTarget] {
                    QTest::mouseClick(clickTarget, Qt::LeftButton, Qt::NoModifier, clickTarget->rect().center());
                });
                return;
            }
            if (pageWindow) {
                QTimer::singleShot(0, pageWindow, [pageWindow, pagePoint] {
                    QTest::mouseMove(pageWindow, pagePoint);
                    QTest::mouseClick(pageWindow, Qt::LeftButton, Qt::NoModifier, pagePoint);
                });
                return;
            }
        }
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
    // Pages that finished loading, by the class of their view's window (waitPageLoad).
    QSet<QWebEngineView *> m_loadCounted;
    QHash<QString, int> m_loadsByClass;
    // m_loadsByClass when the last step that acted began.
    QHash<QString, int> m_loadsAtAction;
    int m_actionStep = -1;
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

