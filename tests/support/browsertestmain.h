#pragma once

// The start of a test that shows pages in browser views: the browser runtime
// before the application object and the choice of how page views are drawn
// after it, as in the client. KAVOLO_BROWSER_TEST_MAIN is the whole main(): a
// fresh log beside the test program, logging, then the runtime; tests that
// start differently call the pieces they need.

#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "pageviewmain.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace kavolo::test {

// Whether the view's load watch still runs: until it has seen the page's
// source it loads the page again every kLoadWatchIntervalMs, and a page
// loaded again loses what a test sent to it meanwhile (on a loaded machine
// the first look may come before the page's content).
inline bool loadWatchRunning(const QCefWebView *view)
{
    for (const QTimer *timer : view->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive() && timer->interval() == QCefWebView::kLoadWatchIntervalMs)
            return true;
    }
    return false;
}

// Waits until the school page `page` shown in `view` has recorded `marker`
// (its script runs then): the marker is handed to the page every half second
// once the view has loaded it and its load watch has ended.
inline bool waitForPageScript(const SchoolServer &server, QCefWebView *view, const QString &page,
                              const QString &marker, int timeoutMs)
{
    return server.resendUntil(
        [&] {
            if (view->hasLoadedPage() && !loadWatchRunning(view))
                view->sendJsonToWeb(marker);
        },
        [&] { return SchoolPageBridge::received(server, page).contains(marker); }, 500, timeoutMs);
}

// The program folder is the folder of the test executable.
inline void useExecutableFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    zorv::ServerContext::setProgramDir(exe.left(exe.lastIndexOf(QLatin1Char('/'))));
}

// Starts the browser runtime before the application object and chooses how
// page views are drawn after it, as the client does, runs the test object and
// tears down as the client does.
template<typename TestObject>
int runBrowserTest(int argc, char *argv[])
{
    CCefManager::instance().startCef();
    QApplication app(argc, argv);
    const int result = execPageViewTest<TestObject>(argc, argv);
    CCefManager::instance().stopCef();
    return result;
}

// The whole start: program folder, a fresh log with logging, the runtime.
template<typename TestObject>
int runBrowserTestAsClient(int argc, char *argv[])
{
    useExecutableFolder();
    QFile::remove(QDir(zorv::ServerContext::programDir()).filePath(QStringLiteral("log.txt")));
    zorv::initLogging();
    return runBrowserTest<TestObject>(argc, argv);
}

} // namespace kavolo::test

#define KAVOLO_BROWSER_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) { return kavolo::test::runBrowserTestAsClient<TestObject>(argc, argv); }
