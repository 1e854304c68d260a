#pragma once

// The start of a test that shows page views: they are drawn by the scene graph
// the client chooses on this machine (software without a graphics card), so
// the test sees what ships. The choice is made where the client's main makes
// it: with the application object made, before the first page view.
// KAVOLO_PAGE_VIEW_TEST_MAIN is QTEST_MAIN with the choice; mains of their own
// call chooseViewRendererAsClient() after their application object.

#include "core/logging.h"
#include "platform/cef/cefruntime.h"

#include <QApplication>
#include <QTest>

namespace kavolo::test {

// The client's choice of how page views are drawn, logged as the client logs it.
inline void chooseViewRendererAsClient()
{
    ZLOG_AS("main") << zorv::platform::cef::chooseViewRenderer();
}

} // namespace kavolo::test

#define KAVOLO_PAGE_VIEW_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        kavolo::test::chooseViewRendererAsClient(); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
