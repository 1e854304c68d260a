/*
 * Holds the process-wide settings store and turns its fixed fields into the real-time layer's
 * parameter structs. instance() makes the store lazily under a mutex and hands out shared
 * references to it. The destructor runs when the last reference is released, which is at normal
 * process end for the one held in g_store. It writes the settings as decimal text into the
 * TRTCDemo section and saves the file.
 */
#include "live/trtcstorageconfigmgr.h"

#include <QString>

#include <mutex>

#include "live/iniconfigfile.h"

namespace {

const QString kSection = QStringLiteral("TRTCDemo");

// The process-wide reference; released when the process ends normally, which
// writes the file.
std::mutex g_storeMutex;
std::shared_ptr<TRTCStorageConfigMgr> g_store;

} // namespace

std::shared_ptr<TRTCStorageConfigMgr> TRTCStorageConfigMgr::instance()
{
    // The lock makes the check and the reset one step, so two first calls on different threads
    // cannot each make a store.
    std::lock_guard<std::mutex> lock(g_storeMutex);
    if (!g_store)
        g_store.reset(new TRTCStorageConfigMgr);
    return g_store;
}

TRTCStorageConfigMgr::TRTCStorageConfigMgr() : iniFile(std::make_unique<IniConfigFile>()) {}

TRTCStorageConfigMgr::~TRTCStorageConfigMgr()
{
    // resolutionMode and adjustResolution are not written; only the eight fields below reach the
    // file.
    const auto number = [](int value) { return QString::number(value); };
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_VIDEO_BITRATE"), number(videoBitrate));
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_VIDEO_RESOLUTION"), number(videoResolution));
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_VIDEO_FPS"), number(videoFps));
    // The QoS preference goes under the quality key and the control mode under the quality-control
    // key.
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_VIDEO_QUALITY"), number(qosPreference));
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_VIDEO_QUALITY_CONTROL"), number(qosControlMode));
    // Booleans are stored as 1 or 0.
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_SET_PUSH_SMALLVIDEO"), number(pushSmallVideo ? 1 : 0));
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_SET_PLAY_SMALLVIDEO"), number(playSmallVideo ? 1 : 0));
    iniFile->setValue(kSection, QStringLiteral("INI_KEY_SET_APP_SENSE"), number(appScene));
    iniFile->save();
}

TRTCVideoEncParam TRTCStorageConfigMgr::encoderParam() const
{
    TRTCVideoEncParam param;
    param.videoResolution = videoResolution;
    param.resMode = resolutionMode;
    // The fields are int while the layer's struct takes unsigned values, so fps and bitrate are
    // cast; the defaults 15 and 100 pass unchanged.
    param.videoFps = static_cast<uint32_t>(videoFps);
    param.videoBitrate = static_cast<uint32_t>(videoBitrate);
    param.enableAdjustRes = adjustResolution;
    return param;
}

TRTCNetworkQosParam TRTCStorageConfigMgr::networkParam() const
{
    TRTCNetworkQosParam param;
    param.preference = qosPreference;
    param.controlMode = qosControlMode;
    return param;
}
