// FFmpeg and SDL2 are loaded by the first player handle, not at process
// start, and the library's forwarders to them stay private to the program.

#include "mediacore/core/medialibs.h"
#include "mediacore/core/mixplayer.h"

#include <QFile>
#include <QtTest>

#include <dlfcn.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

const char *const kLibraries[] = {"libavutil.so.", "libavcodec.so.", "libavformat.so.",
                                  "libswresample.so.", "libswscale.so.", "libSDL2-2.0.so."};

// The media libraries mapped into this process now.
QStringList mappedMediaLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    const QByteArray text = maps.readAll();
    QStringList found;
    for (const char *library : kLibraries) {
        if (text.contains(QByteArray("/") + library))
            found << QString::fromLatin1(library);
    }
    return found;
}

} // namespace

class TestMediaLibs : public QObject
{
    Q_OBJECT

private slots:
    void loadedByTheFirstHandle();
};

void TestMediaLibs::loadedByTheFirstHandle()
{
    // Linked with the media library, the process starts without them...
    QCOMPARE(mappedMediaLibraries(), QStringList());
    QVERIFY(!mediacore::mediaLibrariesLoaded());
    QVERIFY(!dlsym(RTLD_DEFAULT, "av_frame_alloc"));
    QVERIFY(!dlsym(RTLD_DEFAULT, "SDL_CreateMutex"));

    // ...and the first handle loads every one of them.
    mixplayer_handle *handle = mixplayer_alloc();
    QVERIFY2(handle, mediacore::mediaLibrariesError());
    QVERIFY(mediacore::mediaLibrariesLoaded());
    QCOMPARE(mediacore::mediaLibrariesError(), "");
    QCOMPARE(mappedMediaLibraries().size(), int(std::size(kLibraries)));
    mixplayer_close(handle);

    // Loaded locally, and the forwarders are not exported: no other code in
    // the process binds to either by name.
    QVERIFY(!dlsym(RTLD_DEFAULT, "av_frame_alloc"));
    QVERIFY(!dlsym(RTLD_DEFAULT, "SDL_CreateMutex"));

    // A forwarded call reaches the real library.
    AVFrame *frame = av_frame_alloc();
    QVERIFY(frame);
    QCOMPARE(frame->format, -1);
    av_frame_free(&frame);
    QVERIFY(!frame);
}

QTEST_GUILESS_MAIN(TestMediaLibs)
#include "tst_medialibs.moc"
