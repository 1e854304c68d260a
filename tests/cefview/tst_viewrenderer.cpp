// How page views are drawn: the choice from the environment and the answer of
// the OpenGL probe, injected here, and what the choice sets in Qt Quick.
#include "platform/cef/cefruntime.h"

#include <QQuickWindow>
#include <QTest>

namespace cef = zorv::platform::cef;

// QTest::addColumn and QFETCH only accept types registered as metatypes, so each custom type used
// as a column needs this. OpenGLProbe is used in choiceApplied_data, Outcome in decision_data, and
// ViewRenderer in decision_data.
Q_DECLARE_METATYPE(cef::OpenGLProbe)
Q_DECLARE_METATYPE(cef::OpenGLProbe::Outcome)
Q_DECLARE_METATYPE(cef::ViewRenderer)

namespace {

// A probe giving `answer`, counting how often it was asked.
std::function<cef::OpenGLProbe()> answering(cef::OpenGLProbe answer, int *asked)
{
    // The probe answer is copied into the function, and the counter is held by pointer. The
    // caller's counter must outlive every call of the returned function; each test keeps it on the
    // stack across one call.
    return [answer, asked] {
        ++*asked;
        return answer;
    };
}

} // namespace

class TestViewRenderer : public QObject
{
    Q_OBJECT
private slots:
    // Without this, an inherited variable would send every row to the Named path with zero probes,
    // and the rows that expect the probe to be asked once would fail.
    void initTestCase()
    {
        // The choice reads this process's environment; the test decides it.
        qunsetenv("QMLSCENE_DEVICE");
        qunsetenv("QT_QUICK_BACKEND");
    }

    // The two variable values go to decideViewRenderer directly rather than through the
    // environment. outcome and renderer together form the probe's answer; probed is how many times
    // the probe must be asked.
    void decision_data()
    {
        using Outcome = cef::OpenGLProbe::Outcome;
        QTest::addColumn<QByteArray>("qmlsceneDevice");
        QTest::addColumn<QByteArray>("quickBackend");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<cef::ViewRenderer>("chosen");
        QTest::addColumn<int>("probed");
        // What the log line says, among other words.
        QTest::addColumn<QString>("line");

        // No variables are set and the current context names a software rasteriser, so Software is
        // expected after exactly one probe.
        QTest::newRow("named software rasteriser")
            << QByteArray() << QByteArray() << Outcome::Current << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)")
            << cef::ViewRenderer::Software << 1 << QStringLiteral("no graphics card (OpenGL: llvmpipe (LLVM 15.0.6, 256 bits))");
        QTest::newRow("named card")
            << QByteArray() << QByteArray() << Outcome::Current << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)")
            << cef::ViewRenderer::OpenGL << 1 << QStringLiteral("drawn with OpenGL: Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
        // When no context can be made at all, Software is chosen as well.
        QTest::newRow("no context") << QByteArray() << QByteArray() << Outcome::NoContext << QByteArray()
                                    << cef::ViewRenderer::Software << 1 << QStringLiteral("no OpenGL context");
        // The probe cannot tell: a card may be there, and OpenGL stays.
        QTest::newRow("context, no surface") << QByteArray() << QByteArray() << Outcome::NoSurface << QByteArray()
                                             << cef::ViewRenderer::OpenGL << 1 << QStringLiteral("renderer unknown (no surface");
        QTest::newRow("context, not current")
            << QByteArray() << QByteArray() << Outcome::NotCurrent << QByteArray() << cef::ViewRenderer::OpenGL << 1
            << QStringLiteral("renderer unknown (its context would not become current)");
        // A current context that reports an empty name counts as unknown, so OpenGL is kept, as in
        // the two rows above.
        QTest::newRow("current, empty name") << QByteArray() << QByteArray() << Outcome::Current << QByteArray()
                                             << cef::ViewRenderer::OpenGL << 1 << QStringLiteral("renderer unknown (it gave no name)");
        // The user's choice stays, whatever the machine has; OpenGL is not
        // even asked.
        QTest::newRow("QT_QUICK_BACKEND") << QByteArray() << QByteArray("openvg") << Outcome::NoContext << QByteArray()
                                          << cef::ViewRenderer::Named << 0 << QStringLiteral("(QT_QUICK_BACKEND): openvg");
        // Even a probe that would name a software rasteriser is never called once QT_QUICK_BACKEND
        // is set; Named wins with zero probes.
        QTest::newRow("QT_QUICK_BACKEND on a software rasteriser")
            << QByteArray() << QByteArray("opengl") << Outcome::Current << QByteArray("softpipe") << cef::ViewRenderer::Named << 0
            << QStringLiteral("(QT_QUICK_BACKEND): opengl");
        // QMLSCENE_DEVICE alone is enough to make the choice Named, and the llvmpipe answer is
        // never read.
        QTest::newRow("QMLSCENE_DEVICE") << QByteArray("d3d12") << QByteArray() << Outcome::Current
                                         << QByteArray("llvmpipe (LLVM 12.0.0, 128 bits)") << cef::ViewRenderer::Named << 0
                                         << QStringLiteral("(QMLSCENE_DEVICE): d3d12");
        // Qt takes QMLSCENE_DEVICE first; the line names the one in force.
        QTest::newRow("both variables") << QByteArray("softwarecontext") << QByteArray("rhi") << Outcome::NoContext << QByteArray()
                                        << cef::ViewRenderer::Named << 0 << QStringLiteral("(QMLSCENE_DEVICE): softwarecontext");
    }

    void decision()
    {
        QFETCH(QByteArray, qmlsceneDevice);
        QFETCH(QByteArray, quickBackend);
        QFETCH(cef::OpenGLProbe::Outcome, outcome);
        QFETCH(QByteArray, renderer);
        QFETCH(cef::ViewRenderer, chosen);
        QFETCH(int, probed);
        QFETCH(QString, line);

        // The counter shows whether the probe ran: 1 when no variable is set, 0 when the user's
        // choice decides.
        int asked = 0;
        const cef::ViewRendererChoice choice =
            cef::decideViewRenderer({qmlsceneDevice, quickBackend}, answering({outcome, renderer}, &asked));
        QCOMPARE(choice.renderer, chosen);
        QCOMPARE(asked, probed);
        // The check uses contains because the log line holds other words too; QVERIFY2 prints the
        // whole line when the check fails.
        QVERIFY2(choice.logLine.contains(line), qPrintable(choice.logLine));
    }

    // Software is set in Qt Quick for the page views to come; OpenGL, an
    // unknown renderer and a user's choice leave Qt Quick's own default.
    void choiceApplied_data()
    {
        // Unlike decision, this test puts QT_QUICK_BACKEND into the real environment. It then
        // checks which scene graph backend chooseViewRenderer left in Qt Quick, where an empty
        // string means Qt Quick's default.
        QTest::addColumn<QByteArray>("quickBackend");
        QTest::addColumn<cef::OpenGLProbe>("answer");
        QTest::addColumn<QString>("backend");
        QTest::newRow("card") << QByteArray() << cef::OpenGLProbe{cef::OpenGLProbe::Outcome::Current, "NVIDIA GeForce GTX 1650/PCIe/SSE2"}
                              << QString();
        QTest::newRow("unknown") << QByteArray() << cef::OpenGLProbe{cef::OpenGLProbe::Outcome::NotCurrent, {}} << QString();
        // Without openvg, a NoContext answer would give "software", as in the last row. The empty
        // expectation shows that the user's choice is not overwritten.
        QTest::newRow("named") << QByteArray("openvg") << cef::OpenGLProbe{cef::OpenGLProbe::Outcome::NoContext, {}} << QString();
        QTest::newRow("software rasteriser") << QByteArray() << cef::OpenGLProbe{cef::OpenGLProbe::Outcome::Current, "softpipe"}
                                             << QStringLiteral("software");
        QTest::newRow("no context") << QByteArray() << cef::OpenGLProbe{cef::OpenGLProbe::Outcome::NoContext, {}}
                                    << QStringLiteral("software");
    }

    void choiceApplied()
    {
        QFETCH(QByteArray, quickBackend);
        QFETCH(cef::OpenGLProbe, answer);
        QFETCH(QString, backend);

        // The scene graph backend is process-wide, so a previous row's "software" would carry over
        // into this row. For example, the "card" row would then read "software" instead of an
        // empty string.
        QQuickWindow::setSceneGraphBackend(QString());
        // An empty value leaves the variable unset rather than setting it to an empty string.
        if (!quickBackend.isEmpty())
            qputenv("QT_QUICK_BACKEND", quickBackend);
        int asked = 0;
        const QString line = cef::chooseViewRenderer(answering(answer, &asked));
        // The variable is cleared straight after the call, before any comparison can end the row,
        // so it never leaks into later rows.
        qunsetenv("QT_QUICK_BACKEND");
        QCOMPARE(QQuickWindow::sceneGraphBackend(), backend);
        // The probe must run once exactly when no variable was set, matching the Named rows of
        // decision.
        QCOMPARE(asked, quickBackend.isEmpty() ? 1 : 0);
        QVERIFY(!line.isEmpty());
    }

    // The default backend is restored so nothing set by choiceApplied outlasts the test case.
    void cleanupTestCase() { QQuickWindow::setSceneGraphBackend(QString()); }
};

// The main function builds a QCoreApplication with no GUI. No window is created; the test only
// sets and reads back the backend name.
QTEST_GUILESS_MAIN(TestViewRenderer)

#include "tst_viewrenderer.moc"
