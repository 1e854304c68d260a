// A small program that installs the client's crash handler the way the client
// does and then crashes in the way named by its first argument. The crash
// tests run it in a program folder of their own.
//
//   crashprobe <null-write|abort|trap|divide|bus|stack-overflow|worker-thread|small-signal-stack:KIB> [--qt-log]
//
// small-signal-stack:KIB faults on a thread whose signal stack is KIB KiB.
// --qt-log installs the client's Qt message handler first.
#include "app/crashhandler.h"
#include "app/qtmessagehandler.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Outside the optimiser's view, so the faults below really happen.
volatile int g_zero = 0;
volatile quintptr g_badAddress = 0x10;

[[noreturn]] void nullWrite()
{
    *reinterpret_cast<volatile int *>(g_badAddress) = 1;
    std::abort();
}

int recurse(int depth)
{
    volatile char frame[1024];
    frame[depth % sizeof(frame)] = char(depth);
    if (depth == std::numeric_limits<int>::max())
        return 0; // never reached: the stack ends long before
    return recurse(depth + 1) + frame[0];
}

// Reading a mapped page beyond the end of a file raises SIGBUS.
[[noreturn]] void busError()
{
    const QByteArray path = QFile::encodeName(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("empty.bin")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto page = static_cast<volatile char *>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (page != MAP_FAILED)
        g_zero = page[0];
    ::raise(SIGBUS);
    std::abort();
}

// The size of the small signal stack below, from the mode.
std::size_t g_signalStackBytes = 0;

// A thread whose signals run on a small stack of its own, as a library's
// thread may set up (the sanitizers give every thread one).
[[noreturn]] void nullWriteOnSmallSignalStack()
{
    // A guard page below the stack: a handler that needs more than it was
    // given faults there instead of quietly writing over other memory.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t size = (g_signalStackBytes + page - 1) / page * page;
    auto *mapping = static_cast<char *>(
        ::mmap(nullptr, page + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mapping == MAP_FAILED || ::mprotect(mapping, page, PROT_NONE) != 0)
        std::_Exit(4);
    stack_t stack{};
    stack.ss_sp = mapping + page;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0)
        std::_Exit(5);
    nullWrite();
}

// The faults are the point here: the sanitizer build must let them reach the
// crash handler as real signals.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void crash(const QString &how)
{
    if (how == QLatin1String("null-write"))
        nullWrite();
    if (how == QLatin1String("abort"))
        std::abort();
    if (how == QLatin1String("trap")) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_trap();
#endif
        ::raise(SIGILL);
    }
    if (how == QLatin1String("divide")) {
#if defined(__x86_64__) || defined(__i386__)
        g_zero = 1 / g_zero;
#endif
        ::raise(SIGFPE);
    }
    if (how == QLatin1String("bus"))
        busError();
    if (how == QLatin1String("stack-overflow"))
        g_zero = recurse(0);
    if (how.startsWith(QLatin1String("small-signal-stack:")))
        g_signalStackBytes = how.section(QLatin1Char(':'), 1).toULong() * 1024;
    if (how == QLatin1String("worker-thread") || g_signalStackBytes > 0) {
        QThread *worker = QThread::create(how == QLatin1String("worker-thread") ? nullWrite : nullWriteOnSmallSignalStack);
        worker->start();
        worker->wait();
    }
    std::_Exit(3);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    const QString programDir = QCoreApplication::applicationDirPath();
    zorv::initLogging();
    if (args.contains(QStringLiteral("--qt-log")))
        zorv::installQtMessageHandler(QDir(programDir).filePath(QStringLiteral("log.txt")));
    zorv::installCrashHandler(programDir, QStringLiteral("9.8.7.6"));
    ZLOG_AS("crashprobe") << "crashing by " << args.at(1);
    crash(args.at(1));
}
