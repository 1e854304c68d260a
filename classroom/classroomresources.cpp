#include "classroom/classroomresources.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QThreadPool>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerClassroomResources()
{
    Q_INIT_RESOURCE(classroom);
}

namespace zorv {

namespace {

// The pictures of the dialogs that open the lesson (sign-in, red packets of
// both looks), the largest first.
const char *const kWarmPictures[] = {
    ":/icon/playres/signbackground.png", ":/icon/playres/signok.png",     ":/icon/playres/redbackground.png",
    ":/icon/playres/redptPubBgPri.png",  ":/icon/playres/signbtn.png",    ":/icon/playres/redopen.png",
    ":/icon/playres/openPri.png",
};

QHash<QString, QPixmap> &sharedPictures()
{
    static QHash<QString, QPixmap> pictures;
    // The pictures go with the application, not after it.
    static const bool clearedAtExit = [] {
        qAddPostRoutine([] { sharedPictures().clear(); });
        return true;
    }();
    Q_UNUSED(clearedAtExit);
    return pictures;
}

} // namespace

void initClassroomResources()
{
    static const bool registered = [] {
        registerClassroomResources();
        return true;
    }();
    Q_UNUSED(registered);
}

QPixmap classroomPixmap(const QString &path)
{
    initClassroomResources();
    QHash<QString, QPixmap> &pictures = sharedPictures();
    const auto found = pictures.constFind(path);
    if (found != pictures.cend())
        return *found;
    const QPixmap picture(path);
    if (!picture.isNull())
        pictures.insert(path, picture);
    return picture;
}

void warmClassroomPictures()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Registered here: the pool thread only reads them.
    initClassroomResources();
    QThreadPool::globalInstance()->start([] {
        for (const char *name : kWarmPictures) {
            const QString path = QString::fromLatin1(name);
            QImage image(path);
            if (image.isNull())
                continue;
            // In the form a pixmap keeps, so that making it costs no second pass.
            image = std::move(image).convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                             : QImage::Format_RGB32);
            QMetaObject::invokeMethod(
                qApp,
                [path, image]() mutable {
                    QHash<QString, QPixmap> &pictures = sharedPictures();
                    if (!pictures.contains(path))
                        pictures.insert(path, QPixmap::fromImage(std::move(image)));
                },
                Qt::QueuedConnection);
        }
    });
}

} // namespace zorv
