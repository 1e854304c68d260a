#pragma once

#include "schoolserver/schoolserver.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>

class QWidget;

namespace zorv {
class HomeWidget;
class ServerContext;
}

namespace kavolo::test {

// What the lesson-opening tests share: the school server with its default
// replies, the course pages and a recorded lesson, conf.json in the test's
// program folder, the context with the pupil's token "TOK", the home window,
// the desktop's URL openers replaced by a recorder, and the modal boxes.
class OpeningFixture
{
public:
    static const QString kToken;
    static const QString kLessonInfoPath;
    static const QString kSensorsPath;

    // Once per test program; false when something is missing.
    bool start(bool withMedia);
    SchoolServer &server() { return m_server; }
    zorv::ServerContext *context() const { return m_context; }

    // The home window of this login, shown.
    zorv::HomeWidget *openHome();
    void closeHome();

    // A page command through the page dispatcher, as a page sends it.
    static void dispatch(const QString &text);
    static QString command(const QJsonObject &object);

    // The lesson-information reply the server gives next.
    void replyLessonInfo(const QJsonObject &body);
    // The `data` of a recorded lesson that plays ("12", "5") plus `extra`.
    QJsonObject recordedLesson(const QJsonObject &extra = {}) const;

    // The URLs the client asked the desktop to open.
    static QVector<QUrl> openedUrls();
    static void clearOpenedUrls();

    // Answers the next modal window with `answer` and returns what it showed:
    // its class and every visible label's text.
    struct Modal
    {
        QString className;
        QStringList texts;
        QStringList visibleButtons;
    };
    static void expectModal(Modal *seen, const std::function<void(QWidget *)> &answer, int timeoutMs = 20000);
    // Clicks the visible push button named `name` of a window.
    static bool clickButton(QWidget *window, const QString &name);

    // Program log lines holding `marker`.
    static QStringList logLines(const QString &marker);

    // The settings value of `key` in the test program's kavolo.ini.
    QString setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);
    void removeSetting(const QString &key);

private:
    SchoolServer m_server;
    zorv::ServerContext *m_context = nullptr;
};

} // namespace kavolo::test
