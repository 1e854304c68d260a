#pragma once

// The main() of a test that shows pages in browser views, started as the
// client starts: a fresh log beside the test program, logging, then the
// browser runtime, all before the application object.

#include "ccefmanager.h"
#include "logging.h"
#include "servercontext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace kavolo::test {

template<typename TestObject>
int runBrowserTest(int argc, char *argv[])
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    zorv::ServerContext::setProgramDir(exe.left(exe.lastIndexOf(QLatin1Char('/'))));
    QFile::remove(QDir(zorv::ServerContext::programDir()).filePath(QStringLiteral("log.txt")));
    zorv::initLogging();
    CCefManager::instance().startCef();
    QApplication app(argc, argv);
    TestObject test;
    const int result = QTest::qExec(&test, argc, argv);
    CCefManager::instance().stopCef();
    return result;
}

} // namespace kavolo::test

#define KAVOLO_BROWSER_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) { return kavolo::test::runBrowserTest<TestObject>(argc, argv); }
