// A school page in a Chromium view sends page messages through the page
// bridge to the dispatcher's signal, each stamped by the page as it leaves:
//  - burst: kMessages messages as fast as the page's script can send them;
//    gives the throughput from the first to the last signal (and how long the
//    messages queued meanwhile);
//  - paced: kMessages more, one every kPaceMicros, well below the throughput,
//    so each message finds the road empty; gives the send-to-signal time.

#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "schoolserver/schoolserver.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;

namespace {

constexpr int kMessages = 10000;
// Gap between paced sends, filled into the page as %2; the page divides it by 1000 because
// performance.now() counts milliseconds, so 500 makes one send every 0.5 ms, about 2000 a second.
constexpr int kPaceMicros = 500;
// If messages go missing, the run still ends after 240 s; the counts then print short and the exit
// code is 1.
constexpr int kTimeoutMs = 240000;

// The page: school.js for the bridge, and the two runs.
const char kPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<script src="/pages/school.js?page=bench"></script>
<script>
function stamp() { return Math.round((performance.timeOrigin + performance.now()) * 1000); }
function send(kind) {
    QCefClient.invokeMethod('msg', 0, 0, '{"oper":"toast","data":"' + kind + stamp() + '"}');
}
function paced(left) {
    // A short busy wait between sends keeps the pace without the timers' 4 ms floor.
    var until = performance.now() + %2 / 1000;
    for (var i = 0; i < 20 && left > 0; ++i, --left) {
        while (performance.now() < until) {}
        send('P');
        until += %2 / 1000;
    }
    if (left > 0)
        setTimeout(function () { paced(left); }, 0);
}
window.addEventListener('load', function () {
    setTimeout(function () {
        for (var i = 0; i < %1; ++i)
            send('B');
        setTimeout(function () { paced(%1); }, 3000);
    }, 500);
});
</script></head><body>bench</body></html>)";

// Microseconds since the epoch on the wall clock, the same scale as the page's stamp (timeOrigin
// plus now in milliseconds, times 1000), so subtracting the two gives the send-to-signal time.
qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

double percentileMs(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest index over 0..n-1: with 10000 values and p 0.99, 0.99 * 9999 + 0.5 =
    // 9899.51 picks index 9899; p 1.0 picks the last value, the maximum.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return double(values[index]) / 1000.0;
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
    // The first arg fills both %1 places (burst size and paced count) and the second fills both %2
    // places.
    const QByteArray page = QString::fromUtf8(kPage).arg(kMessages).arg(kPaceMicros).toUtf8();
    server.setRoute(SchoolRoute{QByteArrayLiteral("GET"), QStringLiteral("/bench/pagebridge.html"), false,
                                SchoolReply::text(page, QByteArrayLiteral("text/html; charset=utf-8")), {}});
    zorv::ServerContext *context = zorv::ServerContext::instance();
    // Runs after the server has written its conf; without it the bench stops before any view is
    // made.
    if (!context->initOnLineEnv()) {
        std::fprintf(stderr, "no conf.json\n");
        return 1;
    }

    std::vector<qint64> burst;
    std::vector<qint64> paced;
    burst.reserve(kMessages);
    paced.reserve(kMessages);
    qint64 firstAt = 0;
    qint64 lastAt = 0;
    zorv::JsMessageListenerImpl *dispatcher = zorv::JsMessageListenerImpl::instance();
    QObject::connect(dispatcher, &zorv::JsMessageListenerImpl::signaltost, &app, [&](const QString &data) {
        const qint64 now = nowMicros();
        // The first character is the run's letter and the rest is the page's stamp, so mid(1)
        // leaves the send time in microseconds.
        const qint64 sentAt = data.mid(1).toLongLong();
        // Anything that does not start with B is counted as paced.
        if (data.startsWith(QLatin1Char('B'))) {
            // firstAt is set by the first burst signal only, while lastAt follows every burst
            // signal, so together they span the whole burst.
            if (burst.empty())
                firstAt = now;
            lastAt = now;
            burst.push_back(now - sentAt);
        } else {
            paced.push_back(now - sentAt);
        }
        // Only the paced run ends the loop. The page starts it 3 s after the burst, so the burst
        // has normally arrived by then.
        if (int(paced.size()) == kMessages)
            app.quit();
    });

    auto *view = new QCefWebView(server.url(QStringLiteral("/bench/pagebridge.html")));
    view->resize(400, 300);
    view->show();
    QTimer::singleShot(kTimeoutMs, &app, &QApplication::quit);
    app.exec();
    // The pages go before the runtime does.
    delete view;
    zorv::ServerContext::destroyInstance();

    // Throughput counts the gaps between signals, not the signals: 10000 messages arriving over 2
    // s give 9999 / 2, about 5000 a second. A span of zero prints 0.
    const double seconds = double(lastAt - firstAt) / 1e6;
    std::printf("burst_messages: %d of %d\n", int(burst.size()), kMessages);
    std::printf("messages_per_second: %.0f\n", seconds > 0 ? double(burst.size() - 1) / seconds : 0.0);
    std::printf("burst_send_to_signal_p99_ms: %.3f (queued behind the burst)\n", percentileMs(burst, 0.99));
    std::printf("paced_messages: %d of %d, one every %d us\n", int(paced.size()), kMessages, kPaceMicros);
    std::printf("send_to_signal_p50_ms: %.3f\n", percentileMs(paced, 0.50));
    std::printf("send_to_signal_p99_ms: %.3f\n", percentileMs(paced, 0.99));
    std::printf("send_to_signal_max_ms: %.3f\n", percentileMs(paced, 1.0));
    CCefManager::instance().stopCef();
    // Succeeds only when both runs arrived in full; a run cut short by the timeout gives 1.
    return int(burst.size()) == kMessages && int(paced.size()) == kMessages ? 0 : 1;
}
