/*
 * Sets the gamma ramp of each X screen through the XF86VidMode extension, opening a fresh display
 * connection for every call. While the ramps are written, a temporary Xlib error handler records
 * refusals in a flag guarded by a mutex, so an error only makes the call return false. The
 * resample helper stretches the 256-entry channels to each screen's ramp size.
 */
#include "platform/gamma/displaygamma.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

namespace zorv::gamma {

namespace {

// Xlib's default error handler ends the process; a refused ramp must only fail the call.
QMutex g_errorMutex;
bool g_xError = false;

int recordError(Display *, XErrorEvent *)
{
    g_xError = true;
    return 0;
}

// Maps index i linearly onto 0..255. For example, size 1024 gives i=1023 → 255 and i=512 →
// 130560/1023 = 127. Size 1 reads entry 0, which avoids a division by zero.
QVector<unsigned short> resample(const GammaChannel &channel, int size)
{
    QVector<unsigned short> out(size);
    for (int i = 0; i < size; ++i)
        out[i] = channel[size > 1 ? (i * 255) / (size - 1) : 0];
    return out;
}

} // namespace

bool applyGammaRamp(const GammaChannel &red, const GammaChannel &green, const GammaChannel &blue)
{
    // Wayland sessions without XWayland, and the offscreen platform, have no X display.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;

    bool ok = false;
    int eventBase = 0;
    int errorBase = 0;
    if (XF86VidModeQueryExtension(display, &eventBase, &errorBase)) {
        // The handler is process-wide, so the mutex is held from resetting the flag until the
        // previous handler is restored.
        QMutexLocker lock(&g_errorMutex);
        g_xError = false;
        XErrorHandler previous = XSetErrorHandler(recordError);
        ok = true;
        for (int screen = 0; screen < ScreenCount(display) && ok; ++screen) {
            int size = 0;
            // A screen without a usable ramp size fails the whole call and stops the loop, even if
            // earlier screens were already set.
            if (!XF86VidModeGetGammaRampSize(display, screen, &size) || size <= 0) {
                ok = false;
                break;
            }
            QVector<unsigned short> r = resample(red, size);
            QVector<unsigned short> g = resample(green, size);
            QVector<unsigned short> b = resample(blue, size);
            ok = XF86VidModeSetGammaRamp(display, screen, size, r.data(), g.data(), b.data());
            // XSync makes the server answer now, so any error from this screen's request has
            // reached recordError before the flag is read.
            XSync(display, False);
            ok = ok && !g_xError;
        }
        // A final sync catches errors still queued before the handler is swapped back.
        XSync(display, False);
        XSetErrorHandler(previous);
        ok = ok && !g_xError;
    }
    XCloseDisplay(display);
    return ok;
}

} // namespace zorv::gamma
