#pragma once

#include <memory>

#include "platform/rtc/trtccloud.h"

class IniConfigFile;

// The encoder, network and scene settings with which the speaking seat enters
// a real-time room. Made on first use and fixed by the program; it carries
// TRTStorageConfig.ini beside the program, read when the store is made and
// rewritten with the fixed values when the process ends normally. Nothing read
// from the file changes the settings.
class TRTCStorageConfigMgr
{
public:
    // The one store, made on the first call; thread-safe.
    static std::shared_ptr<TRTCStorageConfigMgr> instance();

    ~TRTCStorageConfigMgr();
    TRTCStorageConfigMgr(const TRTCStorageConfigMgr &) = delete;
    TRTCStorageConfigMgr &operator=(const TRTCStorageConfigMgr &) = delete;

    TRTCVideoEncParam encoderParam() const;
    TRTCNetworkQosParam networkParam() const;

    // The layer's own codes, passed unchanged. Read-only after creation.
    int videoResolution = TRTCVideoResolution_320_240;
    int resolutionMode = 0;
    int videoFps = 15;
    int videoBitrate = 100;
    bool adjustResolution = false;
    int qosPreference = 1;
    int qosControlMode = 1;
    int appScene = TRTCAppSceneVideoCall;
    bool pushSmallVideo = false;
    bool playSmallVideo = false;

private:
    TRTCStorageConfigMgr();

    std::unique_ptr<IniConfigFile> iniFile;
};
