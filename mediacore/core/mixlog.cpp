/*
 * Writes log lines to stdout and, once mixlog_open has succeeded, appends them to mixplayer.log as
 * well. Each line is a local timestamp, a level tag, the source file and function, and the
 * message; the file copy folds consecutive identical bodies into one line plus a repeat count.
 * Levels above the threshold are dropped before formatting, and one mutex guards the file and the
 * repeat state.
 */
#include "mediacore/core/mixlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// All log state is process-wide; the mutex keeps lines whole and the repeat
// counter consistent when the core, decoder and audio threads log together.
std::mutex g_logMutex;
FILE *g_logFile = nullptr;
// Body of the last line written to the file, timestamp excluded, and how many identical bodies
// have followed it.
std::string g_lastBody;
long long g_repeatCount = 0;
// Atomic so mixlog_write can check the threshold without the lock.
std::atomic<int> g_threshold{MIXLOG_ERROR};

// vsnprintf cuts longer messages to this many characters plus the terminator.
constexpr size_t kMessageMaxChars = 1023;

const char *levelTag(int level)
{
    // Any other level, unknown ones included, is tagged as debug.
    switch (level) {
    case MIXLOG_ERROR: return "[E] ";
    case MIXLOG_WARN: return "[W] ";
    default: return "[D] ";
    }
}

} // namespace

void mixlog_open(void)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // A second open changes nothing; a failed fopen leaves logging to stdout only.
    if (g_logFile)
        return;
    g_logFile = std::fopen("mixplayer.log", "ab");
    if (!g_logFile)
        return;
    // The banner of 64 asterisks, NEW and 64 asterisks marks each new run in the appended file.
    std::string banner(64, '*');
    banner += "NEW";
    banner += std::string(64, '*');
    banner += '\n';
    std::fwrite(banner.data(), 1, banner.size(), g_logFile);
    std::fflush(g_logFile);
    g_lastBody.clear();
    g_repeatCount = 0;
}

void mixlog_close(void)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_logFile)
        return;
    // A repeat count still pending is dropped unwritten.
    std::fclose(g_logFile);
    g_logFile = nullptr;
    g_lastBody.clear();
    g_repeatCount = 0;
}

int mixlog_is_open(void)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logFile != nullptr;
}

void mixlog_set_threshold(int level)
{
    g_threshold = level;
}

int mixlog_threshold(void)
{
    return g_threshold;
}

void mixlog_write(int level, const char *file, const char *func, const char *fmt, ...)
{
    if (level > g_threshold)
        return;

    char message[kMessageMaxChars + 1];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);

    // The wall clock, read directly: the log also reports a failed load of FFmpeg.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    // 123456789 ns gives 123 ms; %4ld pads to width four, so 7 prints as three spaces and 7.
    const long millis = now.tv_nsec / 1000000;
    struct tm local;
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%.2d-%.2d %.2d:%.2d:%.2d:%4ld] ", local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);

    std::string body = levelTag(level);
    body += file ? file : "";
    body += " -> ";
    body += func ? func : "";
    body += " : ";
    body += message;
    body += ' ';

    std::lock_guard<std::mutex> lock(g_logMutex);
    std::fprintf(stdout, "%s%s\n", stamp, body.c_str());
    if (!g_logFile)
        return;
    // Repeats match on the body alone, so the same message at a new time still counts; stdout gets
    // every line regardless.
    if (body == g_lastBody) {
        ++g_repeatCount;
        return;
    }
    // A body logged four times in a row is written once and counted three times, and the next
    // different line is preceded by "repeat 3 time"; a single repeat leaves count 1 and no note.
    if (g_repeatCount > 1)
        std::fprintf(g_logFile, "repeat %lld time\n", g_repeatCount);
    std::fprintf(g_logFile, "%s%s\n", stamp, body.c_str());
    std::fflush(g_logFile);
    g_lastBody = body;
    g_repeatCount = 0;
}
