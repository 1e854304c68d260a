// A stand-in school page in a Chromium view sends kMessages page messages,
// as fast as its script can, through the page bridge; each one is stamped by
// the page when it leaves. Prints the throughput from the first to the last
// signal of the dispatcher and the time from the page's send to the signal.

#include "ccefmanager.h"
#include "jsmessagelistenerimpl.h"
#include "logging.h"
#include "qcefwebview.h"
#include "schoolpagebridge.h"
#include "schoolserver.h"
#include "servercontext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kTimeoutMs = 180000;

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return double(values[index]);
}

} // namespace

int main(int argc, char *argv[])
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    zorv::ServerContext::setProgramDir(exe.left(exe.lastIndexOf(QLatin1Char('/'))));
    zorv::initLogging();
    CCefManager::instance().startCef();
    QApplication app(argc, argv);

    kavolo::test::SchoolServer server;
    if (!server.listen() || !server.writeConf()) {
        std::fprintf(stderr, "school server did not start\n");
        return 1;
    }
    zorv::ServerContext *context = zorv::ServerContext::instance();
    if (!context->initOnLineEnv()) {
        std::fprintf(stderr, "no conf.json\n");
        return 1;
    }

    std::vector<qint64> latencies;
    latencies.reserve(kMessages);
    qint64 firstAt = 0;
    qint64 lastAt = 0;
    zorv::JsMessageListenerImpl *dispatcher = zorv::JsMessageListenerImpl::instance();
    QObject::connect(dispatcher, &zorv::JsMessageListenerImpl::signaltost, &app, [&](const QString &sentAt) {
        const qint64 now = nowMicros();
        if (latencies.empty())
            firstAt = now;
        lastAt = now;
        latencies.push_back(now - sentAt.toLongLong());
        if (int(latencies.size()) == kMessages)
            app.quit();
    });

    QCefWebView view(server.url(kavolo::test::SchoolPageBridge::pagePath(QStringLiteral("bench"))));
    view.resize(400, 300);
    view.show();
    QObject::connect(&view, &QCefWebView::loadFinished, &app, [&server] {
        static bool queued = false;
        if (queued)
            return;
        queued = true;
        QStringList messages;
        messages.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i)
            messages.append(QStringLiteral("{\"oper\":\"toast\",\"data\":\"%SENT_AT_US%\"}"));
        server.queuePageMessages(QStringLiteral("bench"), messages);
    });
    QTimer::singleShot(kTimeoutMs, &app, &QApplication::quit);
    app.exec();

    const double seconds = double(lastAt - firstAt) / 1e6;
    std::printf("messages: %d of %d\n", int(latencies.size()), kMessages);
    std::printf("messages_per_second: %.0f\n", seconds > 0 ? double(latencies.size() - 1) / seconds : 0.0);
    std::printf("send_to_signal_p50_ms: %.3f\n", percentile(latencies, 0.50) / 1000.0);
    std::printf("send_to_signal_p99_ms: %.3f\n", percentile(latencies, 0.99) / 1000.0);
    std::printf("send_to_signal_max_ms: %.3f\n", percentile(latencies, 1.0) / 1000.0);
    CCefManager::instance().stopCef();
    return int(latencies.size()) == kMessages ? 0 : 1;
}
