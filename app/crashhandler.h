#pragma once

#include <QString>

#include <csignal>

// The fatal-signal handler of the client. It writes a text crash report
// (signal, fault address, backtrace) to "<program folder>/dmp/<version>-
// <yyyy_MM_dd_hh_mm_ss>.dmp", notes the crash in the logs, starts the log
// uploader "<program folder>/Sendrow" with the argument "Token:" and the
// login token (read from kvtoken.txt at the moment of the crash) in the
// environment variable KAVOLO_TOKEN, and ends the process with the same
// signal. It only makes async-signal-safe calls: it may run while the
// crashing thread holds any lock (heap, logger, Qt).
void ZORVcrashHandler(int signalNumber, siginfo_t *info, void *context);

namespace zorv {

// The signals ZORVcrashHandler takes.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Prepares what the handler needs (paths, the uploader's command line and
// environment, the local time offset, a first backtrace so the unwinder is
// loaded) and installs ZORVcrashHandler for kCrashSignals. `programDir` holds
// dmp/, kvtoken.txt and Sendrow; `fileVersion` starts the report names.
// GUI thread, once the application object exists.
void installCrashHandler(const QString &programDir, const QString &fileVersion);

} // namespace zorv
