/*
 * Prepares the shared setup for lesson-opening tests. start() brings up the local school server
 * with its conf, course-page and optional recorded-lesson routes, writes the conf, brings the
 * ServerContext online and sends desktop URL opening to a recorder. The other helpers work through
 * that context: they open and close the home window, feed page commands to the JS message
 * dispatcher, capture modal boxes, read the program log and read or write settings that are synced
 * to disk. start() has to succeed first, because m_context stays null until it reaches the context
 * step. The list of opened URLs is static, so every fixture in the process shares it.
 */
#include "openingfixture.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "home/homewidget.h"
#include "home/qtloginform.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <memory>

namespace kavolo::test {

const QString OpeningFixture::kToken = QStringLiteral("TOK");
const QString OpeningFixture::kLessonInfoPath = QStringLiteral("/api/video/lessonInfo");
const QString OpeningFixture::kSensorsPath = QStringLiteral("/api/student/videoReport");

namespace {

// A function-local static, so the list exists on first use and lasts across tests until
// clearOpenedUrls empties it.
QVector<QUrl> &urls()
{
    static QVector<QUrl> opened;
    return opened;
}

// Stands in for the desktop's browser and file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    // The slot takes a const QUrl&, the signature QDesktopServices::setUrlHandler calls by name.
    void openUrl(const QUrl &url) { urls().append(url); }
};

} // namespace

// Returns false at the first step that fails, with no cleanup. For example, a failed writeConf
// leaves m_context null. The recorded-lesson routes use the server's base URL, so they are added
// only after listen().
bool OpeningFixture::start(bool withMedia)
{
    zorv::initLogging();
    const QString programDir = QCoreApplication::applicationDirPath();
    if (!m_server.listen())
        return false;
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        m_server.setRoute(route);
    if (withMedia) {
        const QString staticDir = QDir(programDir).filePath(QStringLiteral("static"));
        SchoolRecordedLesson media(staticDir);
        QString error;
        if (!media.makeMedia(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        m_server.setStaticDir(staticDir);
        m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
        m_server.setRoute(SchoolRecordedLesson::lessonListPage());
    }
    if (!m_server.writeConf())
        return false;
    m_context = zorv::ServerContext::instance();
    if (!m_context->initOnLineEnv())
        return false;
    zorv::setSchoolHostsFromConfig(m_context->m_confJson);
    m_context->m_loginStorage.user.user_access_token = kToken;
    m_context->m_effectsDir = QDir(programDir).filePath(QStringLiteral("Effects"));
    QDir().mkpath(m_context->m_effectsDir);
    // The dispatcher answers "getcookie" only while a login window exists.
    m_context->m_loginWidget = new zorv::QtLoginForm;

    // Parented to qApp, so the recorder lives as long as the application; one recorder serves
    // http, https and file.
    auto recorder = new UrlRecorder;
    recorder->setParent(qApp);
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), recorder, "openUrl");
    return true;
}

zorv::HomeWidget *OpeningFixture::openHome()
{
    zorv::HomeWidget *home = m_context->getHomeWidget();
    home->show();
    // An unexposed window is only warned about; the window is returned anyway.
    if (!QTest::qWaitForWindowExposed(home))
        qWarning("home window not exposed");
    return home;
}

void OpeningFixture::closeHome()
{
    delete m_context->m_homeWidget;
    // Windows the home window left for later go before the next test.
    QTest::qWait(0);
}

void OpeningFixture::dispatch(const QString &text)
{
    zorv::JsMessageListenerImpl::instance()->onMessage(text);
}

QString OpeningFixture::command(const QJsonObject &object)
{
    // Compact JSON, a single line as a page sends it.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void OpeningFixture::replyLessonInfo(const QJsonObject &body)
{
    m_server.setRoute(SchoolRoute::json(kLessonInfoPath, body));
}

// Keys in `extra` overwrite same-named keys of the lesson data and add the rest.
QJsonObject OpeningFixture::recordedLesson(const QJsonObject &extra) const
{
    QJsonObject data =
        SchoolRecordedLesson::lessonData(m_server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

QVector<QUrl> OpeningFixture::openedUrls()
{
    return urls();
}

void OpeningFixture::clearOpenedUrls()
{
    urls().clear();
}

// The class name, the visible non-empty label texts and the visible buttons' object names are
// recorded before `answer` runs, while the modal is still up. `seen` is captured as a pointer, so
// it must outlive the modal's appearance.
void OpeningFixture::expectModal(Modal *seen, const std::function<void(QWidget *)> &answer, int timeoutMs)
{
    answerNextModal(
        [seen, answer](QWidget *modal) {
            seen->className = QString::fromLatin1(modal->metaObject()->className());
            for (QLabel *label : modal->findChildren<QLabel *>()) {
                if (label->isVisible() && !label->text().isEmpty())
                    seen->texts.append(label->text());
            }
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
                if (button->isVisible())
                    seen->visibleButtons.append(button->objectName());
            }
            answer(modal);
        },
        timeoutMs);
}

// Returns false for a null window or a missing or hidden button. The click is queued with a
// zero-delay timer, so it happens from the event loop after this returns, for example inside a
// modal's exec. True means the click was queued, not yet done.
bool OpeningFixture::clickButton(QWidget *window, const QString &name)
{
    auto button = window ? window->findChild<QPushButton *>(name) : nullptr;
    if (!button || !button->isVisible())
        return false;
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    return true;
}

QStringList OpeningFixture::logLines(const QString &marker)
{
    // Flushes the loggers first so buffered lines are in the file before it is read.
    el::Loggers::flushAll();
    // A long run rolls the log over: the line may sit in the day's backup.
    QStringList lines;
    const QStringList all = QString::fromUtf8(kavolo::test::readProgramLog(QCoreApplication::applicationDirPath()))
                                .split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (line.contains(marker))
            lines.append(line);
    }
    return lines;
}

QString OpeningFixture::setting(const QString &key) const
{
    return m_context->m_settings->value(key).toString();
}

void OpeningFixture::setSetting(const QString &key, const QString &value)
{
    // sync() writes the change to the file at once rather than later.
    m_context->m_settings->setValue(key, value);
    m_context->m_settings->sync();
}

void OpeningFixture::removeSetting(const QString &key)
{
    m_context->m_settings->remove(key);
    m_context->m_settings->sync();
}

} // namespace kavolo::test

#include "openingfixture.moc"
