// Plays one clip through the player facade with the media-library engine
// current, as a lesson does, and prints:
//   CPU seconds (user + sys) of the whole process per played second,
//   pictures handed over by the library, pictures painted and dropped,
//   and where the drawing time goes (texture upload, draw call, compose and
//   swap of the widget), per painted picture.
// With --no-paint the widget is never shown: pictures are still taken and
// copied by the engine, but not drawn.
// Usage: player_bench <clip> [--no-paint]

#include "context/servercontext.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qmixplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <clip> [--no-paint]\n", argv[0]);
        return 2;
    }
    const bool paint = !(argc > 2 && std::strcmp(argv[2], "--no-paint") == 0);
    QApplication app(argc, argv);
    zorv::ServerContext::instance();

    zorv::Player player;
    auto *engine = static_cast<zorv::QMixPlayer *>(player.engine(1));
    player.m_curPlayer = engine;

    qint64 composeNs = 0;
    qint64 frames = 0;
    QElapsedTimer composing;
    if (paint) {
        engine->resize(1280, 720);
        engine->show();
        QObject::connect(engine, &QOpenGLWidget::aboutToCompose, [&] { composing.start(); });
        QObject::connect(engine, &QOpenGLWidget::frameSwapped, [&] {
            if (composing.isValid())
                composeNs += composing.nsecsElapsed();
            ++frames;
        });
    }

    qint64 lastPositionMs = 0;
    QObject::connect(&player, &zorv::Player::positionChanged, [&](qlonglong ms) { lastPositionMs = ms; });
    bool failed = false;
    QObject::connect(&player, &zorv::Player::playerstatuschange, [&](zorvPlayerStatus status) {
        if (status == PS_End)
            app.quit();
        if (status == PS_Stopped || status == PS_AudioDeviceError || status == PS_VideoRenderError) {
            failed = true;
            app.quit();
        }
    });
    // A stuck run ends after the clip plus a margin.
    QTimer::singleShot(90000, &app, [&] { app.quit(); });

    QString url = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer wall;
    const double cpuStart = cpuSeconds();
    wall.start();
    player.play(url);
    app.exec();
    const double cpu = cpuSeconds() - cpuStart;
    const double wallSeconds = wall.elapsed() / 1000.0;
    const zorv::QMixPlayer::PaintStats stats = engine->paintStats();
    const double played = lastPositionMs / 1000.0;
    player.stop();

    if (failed || played <= 0) {
        std::printf("error: playback failed (played %.1f s)\n", played);
        return 1;
    }
    const qint64 painted = paint ? stats.picturesPainted : 0;
    const double perPicture = painted > 0 ? 1.0 / painted : 0.0;
    std::printf("\nmode: %s\n", paint ? "painting 1280x720" : "no painting");
    std::printf("played_seconds: %.1f (wall %.1f s)\n", played, wallSeconds);
    std::printf("cpu_per_played_second: %.4f\n", cpu / played);
    std::printf("pictures_received: %lld\n", static_cast<long long>(stats.picturesReceived));
    std::printf("pictures_painted: %lld\n", static_cast<long long>(painted));
    std::printf("pictures_dropped: %lld\n",
                static_cast<long long>(paint ? stats.picturesReceived - painted : 0));
    if (paint) {
        std::printf("upload_ms_per_picture: %.3f\n", stats.uploadNs * perPicture / 1e6);
        std::printf("draw_ms_per_picture: %.3f\n", stats.drawNs * perPicture / 1e6);
        std::printf("compose_swap_ms_per_frame: %.3f\n", frames > 0 ? composeNs / 1e6 / frames : 0.0);
        std::printf("frames_swapped: %lld\n", static_cast<long long>(frames));
    }
    return 0;
}
