#pragma once

// The media library's own log, "mixplayer.log" in the working folder, shared by
// every handle of the process. Lines at or below the threshold go to the file
// and to standard output; a run of equal lines is folded into one line plus a
// "repeat N time" note.

#ifdef __cplusplus
extern "C" {
#endif

enum { MIXLOG_ERROR = 0, MIXLOG_WARN = 1, MIXLOG_DEBUG = 2 };

// Opens the file in append mode and writes the banner, unless it is open already.
void mixlog_open(void);
void mixlog_close(void);
int mixlog_is_open(void);
void mixlog_set_threshold(int level);
int mixlog_threshold(void);
void mixlog_write(int level, const char *file, const char *func, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#define MIXLOG(level, ...) mixlog_write((level), __FILE__, __func__, __VA_ARGS__)
#define MIXLOG_E(...) MIXLOG(MIXLOG_ERROR, __VA_ARGS__)
#define MIXLOG_W(...) MIXLOG(MIXLOG_WARN, __VA_ARGS__)
#define MIXLOG_D(...) MIXLOG(MIXLOG_DEBUG, __VA_ARGS__)
