#pragma once

#include <SDL2/SDL_mutex.h>

#include <chrono>
#include <cstdint>

// Holds an SDL mutex for the lifetime of the object; a null mutex is not
// locked (a renderer without audio has none).
class MixLock
{
public:
    explicit MixLock(SDL_mutex *m) : m_mutex(m)
    {
        if (m_mutex)
            SDL_LockMutex(m_mutex);
    }
    ~MixLock()
    {
        if (m_mutex)
            SDL_UnlockMutex(m_mutex);
    }
    MixLock(const MixLock &) = delete;
    MixLock &operator=(const MixLock &) = delete;

private:
    SDL_mutex *m_mutex;
};

// A monotonic clock in nanoseconds.
inline uint64_t mixNowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
