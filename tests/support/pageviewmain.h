#pragma once

// The start of a test that shows page views: they are drawn by the scene graph
// the client chooses on this machine (software without a graphics card), so
// the test sees what ships. The choice is made where the client's main makes
// it: with the application object made, before the first page view.
// At the end the page views go before the application object, as in the
// client: one left to the end of the process crashes it on its way out (seen
// with the software scene graph). KAVOLO_PAGE_VIEW_TEST_MAIN is QTEST_MAIN
// with both; mains of their own call execPageViewTest with their application
// object made.

#include "context/servercontext.h"
#include "core/logging.h"
#include "platform/cef/cefruntime.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace kavolo::test {

// The client's choice of how page views are drawn, logged as the client logs it.
inline void chooseViewRendererAsClient()
{
    ZLOG_AS("main") << zorv::platform::cef::chooseViewRenderer();
}

// The client's teardown, the context with its hidden page view first, and then
// the page views a test left behind.
inline void releasePageViews()
{
    zorv::ServerContext::destroyInstance();
    QList<QPointer<QWidget>> views;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->inherits("QWebEngineView"))
            views.append(widget);
    }
    for (const QPointer<QWidget> &view : qAsConst(views))
        delete view.data();
}

// Runs the test object with the application object made: the choice before
// it, the page views' teardown after it.
template<typename TestObject>
int execPageViewTest(int argc, char *argv[])
{
    chooseViewRendererAsClient();
    int result = 0;
    {
        TestObject test;
        result = QTest::qExec(&test, argc, argv);
    }
    releasePageViews();
    return result;
}

} // namespace kavolo::test

#define KAVOLO_PAGE_VIEW_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        QTEST_SET_MAIN_SOURCE_PATH \
        return kavolo::test::execPageViewTest<TestObject>(argc, argv); \
    }
