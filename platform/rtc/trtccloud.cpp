#include "platform/rtc/trtccloud.h"

#include <mutex>

namespace {

// The layer's shared instance and the factory that makes it; any thread may
// ask, so both sit behind one lock.
std::mutex g_instanceMutex;
ITRTCCloud *g_instance = nullptr;
zorv::rtc::CloudFactory g_factory;

// The client's cache (GUI thread only).
ITRTCCloud *g_cached = nullptr;

} // namespace

ITRTCCloud *getTRTCShareInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = g_factory ? g_factory() : zorv::rtc::createDefaultCloud();
    return g_instance;
}

void destroyTRTCShareInstance()
{
    ITRTCCloud *instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
        g_instance = nullptr;
    }
    // Outside the lock: the backend's destructor waits for its threads, whose
    // callbacks may ask for the shared instance.
    delete instance;
}

namespace zorv::rtc {

void setCloudFactory(CloudFactory factory)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_factory = std::move(factory);
}

ITRTCCloud *sharedCloud()
{
    if (!g_cached)
        g_cached = getTRTCShareInstance();
    return g_cached;
}

ITRTCCloud *cachedCloud()
{
    return g_cached;
}

void destroySharedCloud()
{
    if (!g_cached)
        return;
    g_cached = nullptr;
    destroyTRTCShareInstance();
}

} // namespace zorv::rtc
