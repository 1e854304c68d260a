#include "platform/av/backendwarmup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibrary>
#include <QLibraryInfo>
#include <QThread>

#include <atomic>
#include <dlfcn.h>

namespace QtAV {

namespace {

QThread *g_worker = nullptr;
std::atomic<bool> g_warm{false};

// The elements a Qt Multimedia player and its first clip need: loading them
// loads their plugins (and, for the decoders, FFmpeg) once.
const char *const kElements[] = {"playbin",      "uridecodebin", "souphttpsrc",  "qtdemux",
                                 "videoconvert", "audioconvert", "audioresample", "volume",
                                 "avdec_h264",   "avdec_aac"};

void warmUp()
{
    // GStreamer is reached by name: the client does not build against its
    // headers, and a system without it only has nothing to warm.
    if (void *gst = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        using Init = int (*)(int *, char ***, void **);
        using Make = void *(*)(const char *, const char *);
        using Unref = void (*)(void *);
        const auto init = reinterpret_cast<Init>(dlsym(gst, "gst_init_check"));
        const auto make = reinterpret_cast<Make>(dlsym(gst, "gst_element_factory_make"));
        const auto unref = reinterpret_cast<Unref>(dlsym(gst, "gst_object_unref"));
        if (init && make && unref && init(nullptr, nullptr, nullptr)) {
            for (const char *name : kElements) {
                if (void *element = make(name, nullptr))
                    unref(element);
            }
        }
    }
    // The Qt plugin that the first player loads; it stays loaded (a QLibrary
    // does not unload on destruction), so the player's own load finds it.
    QLibrary plugin(QLibraryInfo::location(QLibraryInfo::PluginsPath)
                    + QStringLiteral("/mediaservice/libgstmediaplayer.so"));
    plugin.load();
    g_warm = true;
}

void joinWorker()
{
    if (!g_worker)
        return;
    g_worker->wait();
    delete g_worker;
    g_worker = nullptr;
}

} // namespace

void warmUpMediaBackend()
{
    if (g_worker || g_warm)
        return;
    // Every Qt Multimedia player builds a window sink and a widget sink up
    // front, whether it ever shows video through them or not. Left to choose,
    // GStreamer takes the highest-ranked overlay sink, which on many systems
    // is the KMS one: it probes the DRM devices with sleeps in between, some
    // seconds per player, all on the GUI thread. The client draws its video
    // through its own surface and never uses those two sinks, so the plain X
    // sink does; a choice the user made in the environment stays.
    for (const char *variable : {"QT_GSTREAMER_WINDOW_VIDEOSINK", "QT_GSTREAMER_WIDGET_VIDEOSINK"}) {
        if (!qEnvironmentVariableIsSet(variable))
            qputenv(variable, QByteArrayLiteral("ximagesink"));
    }
    g_worker = QThread::create(warmUp);
    g_worker->setObjectName(QStringLiteral("media-warmup"));
    g_worker->start(QThread::LowPriority);
    // Ending the process while GStreamer loads could leave it half torn down.
    qAddPostRoutine(joinWorker);
}

bool mediaBackendWarm()
{
    return g_warm;
}

} // namespace QtAV
