#include "app/crashhandler.h"

#include "app/qtmessagehandler.h"
#include "core/logging.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kTokenBytes = 16384;
constexpr int kMaxFrames = 64;
constexpr char kTokenEnvName[] = "KAVOLO_TOKEN=";
constexpr char kCrashBanner[] = "***********************CRASH*******************";

// Everything the handler reads; filled at install, read-only afterwards.
struct Prepared
{
    char programDir[kPathBytes] = {};
    char dmpDir[kPathBytes] = {};
    char tokenFile[kPathBytes] = {};
    char uploader[kPathBytes] = {};
    char programLog[kPathBytes] = {};
    char version[128] = {};
    char *argv[3] = {};
    char **envp = nullptr;
    long utcOffsetSeconds = 0;
    char dayNames[7][48] = {}; // Monday first, as Qt message lines spell them
};

Prepared g;
// "KAVOLO_TOKEN=<token>", filled by the handler from the token file.
char g_tokenEnv[sizeof(kTokenEnvName) + kTokenBytes];
char g_tokenArg[] = "Token:";
std::atomic_flag g_handling = ATOMIC_FLAG_INIT;

bool copyText(char *target, std::size_t size, const QByteArray &text)
{
    if (std::size_t(text.size()) >= size)
        return false;
    std::memcpy(target, text.constData(), std::size_t(text.size()));
    target[text.size()] = '\0';
    return true;
}

// A fixed buffer that formats without the heap or locale.
template<std::size_t Capacity>
class SafeTextOf
{
public:
    SafeTextOf &add(const char *text)
    {
        while (text && *text && m_size + 1 < sizeof(m_data))
            m_data[m_size++] = *text++;
        m_data[m_size] = '\0';
        return *this;
    }
    SafeTextOf &addDecimal(long long value, int width = 0)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
        do {
            digits[count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (count < width && count < int(sizeof(digits)))
            digits[count++] = '0';
        if (negative)
            add("-");
        char out[2] = {0, 0};
        while (count > 0) {
            out[0] = digits[--count];
            add(out);
        }
        return *this;
    }
    // Lower case, no prefix; `width` pads with zeros.
    SafeTextOf &addHex(unsigned long long value, int width = 0)
    {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        while (count < width && count < int(sizeof(digits)))
            digits[count++] = '0';
        char out[2] = {0, 0};
        while (count > 0) {
            out[0] = digits[--count];
            add(out);
        }
        return *this;
    }
    SafeTextOf &clear()
    {
        m_size = 0;
        m_data[0] = '\0';
        return *this;
    }
    const char *text() const { return m_data; }
    std::size_t size() const { return m_size; }
    void writeTo(int fd) const
    {
        std::size_t done = 0;
        while (done < m_size) {
            const ssize_t written = ::write(fd, m_data + done, m_size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            done += std::size_t(written);
        }
    }

private:
    char m_data[Capacity] = {};
    std::size_t m_size = 0;
};

// A path or a line of the report.
using SafeText = SafeTextOf<kPathBytes + 512>;
// A number.
using ShortText = SafeTextOf<32>;

// The handler's long texts live here, not on the stack: a thread's signal
// stack may be small (a library's own, or the one the sanitizers give), and the
// unwinder needs what is left of it. Only one thread ever writes a report
// (g_handling).
SafeText g_line;     // a line of a log
SafeText g_report;   // the report, a line at a time
SafeText g_dumpPath;

struct LocalTime
{
    long long year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int weekday = 0; // 0 Monday
};

// localtime_r may take the time-zone lock; the offset is taken at install
// and the calendar is computed by hand.
LocalTime localNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = static_cast<long long>(now.tv_sec) + g.utcOffsetSeconds;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalTime t;
    t.hour = int(rest / 3600);
    t.minute = int(rest % 3600 / 60);
    t.second = int(rest % 60);
    t.millisecond = int(now.tv_nsec / 1000000);
    // 1970-01-01 was a Thursday.
    t.weekday = int(((days % 7) + 7 + 3) % 7);
    // Days since the epoch to the civil date (proleptic Gregorian).
    const long long shifted = days + 719468;
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long dayOfEra = shifted - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    t.day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
    return t;
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

int openAppend(const char *path)
{
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// One line as the Qt message handler writes it, for a message without context.
void writeQtLine(const LocalTime &t, const char *label, const char *value = nullptr)
{
    const char *path = zorv::qtMessageLogFile();
    if (!path)
        return; // Qt messages reach log.txt only while the handler is installed
    SafeText &line = g_line;
    line.clear().addDecimal(t.year, 4).add("-").addDecimal(t.month, 2).add("-").addDecimal(t.day, 2).add(" ");
    line.addDecimal(t.hour, 2).add(":").addDecimal(t.minute, 2).add(":").addDecimal(t.second, 2).add(":");
    line.addDecimal(t.millisecond, 3).add(" ").add(g.dayNames[t.weekday]);
    line.add("::0:\t").add(label);
    if (value)
        line.add(" \"").add(value).add("\"");
    line.add(zorv::kQtMessageLineEnd);
    const int fd = openAppend(path);
    if (fd < 0)
        return;
    line.writeTo(fd);
    ::close(fd);
}

void writeQtCrashLines(const LocalTime &t, int signalNumber, const siginfo_t *info)
{
    writeQtLine(t, kCrashBanner);
    ShortText value;
    value.addHex(static_cast<unsigned int>(signalNumber));
    writeQtLine(t, "errCode:", value.text());
    value.clear().addHex(reinterpret_cast<quintptr>(info ? info->si_addr : nullptr) & 0xffffffffULL);
    writeQtLine(t, "errAddr:", value.text());
    value.clear();
    const int siCode = info ? info->si_code : 0;
    if (siCode < 0)
        value.add("-");
    value.addHex(static_cast<unsigned int>(siCode < 0 ? -siCode : siCode));
    writeQtLine(t, "errFlag:", value.text());
    // A signal carries no exception parameters; the line keeps the report's shape.
    value.clear().addHex(0);
    writeQtLine(t, "errPara:", value.text());
    writeQtLine(t, kCrashBanner);
}

// The process's executable mappings, read from /proc/self/maps with plain
// system calls into static storage (no heap: the crashing thread may hold
// the allocator's lock). Its buffers are members, and the one table is
// static (g_mappings): kilobytes on the signal stack would overrun a small one.
struct ExecutableMappings
{
    struct Mapping
    {
        quintptr start = 0;
        quintptr end = 0;
        quintptr base = 0; // where the file's first mapping starts
        char path[kPathBytes / 4] = {};
    };
    static constexpr std::size_t kMaxMappings = 1024;
    Mapping entries[kMaxMappings];
    std::size_t count = 0;

    // Reads them into the table (only the one reporting thread gets here).
    void read()
    {
        count = 0;
        m_lastPath[0] = '\0';
        const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        std::size_t length = 0;
        for (;;) {
            const ssize_t got = ::read(fd, m_chunk, sizeof(m_chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i) {
                if (m_chunk[i] != '\n') {
                    if (length + 1 < sizeof(m_line))
                        m_line[length++] = m_chunk[i];
                    continue;
                }
                m_line[length] = '\0';
                add(m_line);
                length = 0;
            }
        }
        ::close(fd);
    }

    const Mapping *find(quintptr address) const
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (address >= entries[i].start && address < entries[i].end)
                return &entries[i];
        }
        return nullptr;
    }

private:
    static quintptr hexAt(const char *&text)
    {
        quintptr value = 0;
        for (;; ++text) {
            const char c = *text;
            if (c >= '0' && c <= '9')
                value = value * 16 + quintptr(c - '0');
            else if (c >= 'a' && c <= 'f')
                value = value * 16 + quintptr(c - 'a' + 10);
            else
                return value;
        }
    }

    static const char *skipField(const char *text)
    {
        while (*text && *text != ' ')
            ++text;
        while (*text == ' ')
            ++text;
        return text;
    }

    // "start-end perms offset dev inode   path". A file's first mapping is
    // where it was loaded: frames are told as offsets from there, which is
    // what addr2line takes for a program or library built position-independent.
    void add(const char *text)
    {
        Mapping &line = m_parsed; // every field is written below
        line.start = hexAt(text);
        if (*text++ != '-')
            return;
        line.end = hexAt(text);
        if (*text++ != ' ' || std::strlen(text) < 4)
            return;
        const bool executable = text[2] == 'x';
        text = skipField(skipField(skipField(skipField(text)))); // perms, offset, dev, inode
        std::size_t length = 0;
        while (text[length] && length + 1 < sizeof(line.path)) {
            line.path[length] = text[length];
            ++length;
        }
        line.path[length] = '\0';
        if (std::strcmp(line.path, m_lastPath) != 0) {
            std::memcpy(m_lastPath, line.path, length + 1);
            m_lastBase = line.start;
        }
        if (!executable || count == kMaxMappings)
            return;
        line.base = line.path[0] == '/' ? m_lastBase : line.start;
        entries[count++] = line;
    }

    char m_lastPath[kPathBytes / 4] = {};
    quintptr m_lastBase = 0;
    // read()'s line and chunk of the file, and the mapping add() parses.
    char m_line[kPathBytes + 256] = {};
    char m_chunk[4096] = {};
    Mapping m_parsed;
};

ExecutableMappings g_mappings;
// The backtrace's frames, off the stack as well.
void *g_frames[kMaxFrames];

void writeReport(int fd, const LocalTime &t, int signalNumber, const siginfo_t *info)
{
    SafeText &text = g_report;
    text.clear().add("kavolo crash report\n");
    text.add("version: ").add(g.version).add("\n");
    text.add("time: ").addDecimal(t.year, 4).add("-").addDecimal(t.month, 2).add("-").addDecimal(t.day, 2);
    text.add(" ").addDecimal(t.hour, 2).add(":").addDecimal(t.minute, 2).add(":").addDecimal(t.second, 2);
    text.add(".").addDecimal(t.millisecond, 3).add("\n");
    text.add("pid: ").addDecimal(::getpid()).add("\n");
    text.add("thread: ").addDecimal(static_cast<long long>(::syscall(SYS_gettid))).add("\n");
    text.add("signal: ").addDecimal(signalNumber).add(" (").add(signalName(signalNumber)).add(")\n");
    text.add("code: ").addDecimal(info ? info->si_code : 0).add("\n");
    text.add("address: 0x").addHex(reinterpret_cast<quintptr>(info ? info->si_addr : nullptr), 16).add("\n");
    text.add("backtrace:\n");
    text.writeTo(fd);

    // Symbol names would need the dynamic loader (dladdr), whose lock another
    // thread may hold while it loads a library: the report would hang. Each
    // frame names its module and the offset in it instead, which addr2line
    // resolves, and the executable mappings follow for anything else.
    void **const frames = g_frames;
    const int count = ::backtrace(frames, kMaxFrames);
    ExecutableMappings &mappings = g_mappings;
    mappings.read();
    for (int i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<quintptr>(frames[i]);
        text.clear().add("#").addDecimal(i, 2).add(" 0x").addHex(address, 16);
        if (const ExecutableMappings::Mapping *mapping = mappings.find(address))
            text.add(" ").add(mapping->path).add("+0x").addHex(address - mapping->base);
        text.add("\n");
        text.writeTo(fd);
    }
    text.clear().add("executable mappings:\n");
    text.writeTo(fd);
    for (std::size_t i = 0; i < mappings.count; ++i) {
        const ExecutableMappings::Mapping &mapping = mappings.entries[i];
        text.clear().add("0x").addHex(mapping.start, 16).add("-0x").addHex(mapping.end, 16);
        text.add(" base 0x").addHex(mapping.base, 16).add(" ").add(mapping.path).add("\n");
        text.writeTo(fd);
    }
}

// Reads kvtoken.txt into g_tokenEnv; returns whether a token was found.
bool readToken()
{
    const std::size_t prefix = sizeof(kTokenEnvName) - 1;
    std::memcpy(g_tokenEnv, kTokenEnvName, prefix);
    std::size_t length = 0;
    const int fd = ::open(g.tokenFile, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (length < kTokenBytes) {
            const ssize_t got = ::read(fd, g_tokenEnv + prefix + length, kTokenBytes - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            length += std::size_t(got);
        }
        ::close(fd);
    }
    g_tokenEnv[prefix + length] = '\0';
    return g_tokenEnv[prefix] != '\0';
}

// The program log line of the crash; the token itself never goes to a log.
void writeProgramLine(const LocalTime &t, bool haveToken)
{
    SafeText &line = g_line;
    line.clear().add("[").addDecimal(t.year, 4).add("-").addDecimal(t.month, 2).add("-").addDecimal(t.day, 2);
    line.add(" ").addDecimal(t.hour, 2).add(":").addDecimal(t.minute, 2).add(":").addDecimal(t.second, 2);
    line.add(",").addDecimal(t.millisecond, 3).add("] | ");
    line.addDecimal(__LINE__).add(" -- ZORVcrashHandler -- Token:").add(haveToken ? "***" : "").add("\n");
    if (g.programLog[0] != '\0') {
        const int fd = openAppend(g.programLog);
        if (fd >= 0) {
            line.writeTo(fd);
            ::close(fd);
        }
    }
    line.writeTo(STDOUT_FILENO);
}

pid_t forkForCrash()
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Unlike fork(), runs no atfork handlers, which may take locks.
    return ::_Fork();
#else
    return ::fork();
#endif
}

void closeInheritedFiles()
{
    // The uploader must not keep the client's sockets (the single-instance
    // server among them) or files open after the client is gone.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
#endif
    for (int fd = 3; fd < 4096; ++fd)
        ::close(fd);
}

void startUploader()
{
    const pid_t pid = forkForCrash();
    if (pid != 0)
        return; // the parent does not wait: it ends right after
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    closeInheritedFiles();
    if (::chdir(g.programDir) != 0) {
        // The uploader finds its files beside itself; the folder is only a courtesy.
    }
    ::execve(g.uploader, g.argv, g.envp);
    ::_exit(127);
}

[[noreturn]] void endWithSignal(int signalNumber)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

std::vector<char *> environmentSnapshot()
{
    std::vector<char *> entries;
    const std::size_t nameLength = sizeof(kTokenEnvName) - 1;
    for (char **entry = environ; entry && *entry; ++entry) {
        // A token the client was started with is not the user's current one.
        if (std::strncmp(*entry, kTokenEnvName, nameLength) == 0)
            continue;
        entries.push_back(::strdup(*entry));
    }
    entries.push_back(g_tokenEnv);
    entries.push_back(nullptr);
    return entries;
}

} // namespace

void ZORVcrashHandler(int signalNumber, siginfo_t *info, void *context)
{
    Q_UNUSED(context)
    if (g_handling.test_and_set()) {
        // Another thread is already reporting and will end the process.
        for (;;)
            ::pause();
    }
    const int savedErrno = errno;
    const LocalTime now = localNow();

    ::mkdir(g.dmpDir, 0755);
    const bool haveToken = readToken();

    SafeText &dumpPath = g_dumpPath;
    dumpPath.clear().add(g.dmpDir).add("/").add(g.version).add("-");
    dumpPath.addDecimal(now.year, 4).add("_").addDecimal(now.month, 2).add("_").addDecimal(now.day, 2).add("_");
    dumpPath.addDecimal(now.hour, 2).add("_").addDecimal(now.minute, 2).add("_").addDecimal(now.second, 2);
    dumpPath.add(".dmp");

    writeQtCrashLines(now, signalNumber, info);
    const int fd = ::open(dumpPath.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeReport(fd, now, signalNumber, info);
        ::close(fd);
    } else {
        writeQtLine(now, "dumpfile  == null");
    }

    writeProgramLine(now, haveToken);
    startUploader();
    errno = savedErrno;
    endWithSignal(signalNumber);
}

namespace zorv {

void installCrashHandler(const QString &programDir, const QString &fileVersion)
{
    const QDir dir(programDir);
    const bool pathsFit =
        copyText(g.programDir, sizeof(g.programDir), QFile::encodeName(dir.absolutePath()))
        && copyText(g.dmpDir, sizeof(g.dmpDir), QFile::encodeName(dir.absoluteFilePath(QStringLiteral("dmp"))))
        && copyText(g.tokenFile, sizeof(g.tokenFile),
                    QFile::encodeName(dir.absoluteFilePath(QStringLiteral("kvtoken.txt"))))
        && copyText(g.uploader, sizeof(g.uploader), QFile::encodeName(dir.absoluteFilePath(QStringLiteral("Sendrow"))))
        && copyText(g.version, sizeof(g.version), QFile::encodeName(fileVersion));
    if (!pathsFit) {
        ZLOG << "crash handler not installed, path too long:" << programDir;
        return;
    }

    // The program log is where the logging library writes (relative to the
    // working directory at start).
    g.programLog[0] = '\0';
    if (el::Logger *logger = el::Loggers::getLogger("default", false)) {
        const QString file = QString::fromStdString(logger->typedConfigurations()->filename(el::Level::Info));
        if (!file.isEmpty() && logger->typedConfigurations()->toFile(el::Level::Info))
            copyText(g.programLog, sizeof(g.programLog), QFile::encodeName(QFileInfo(file).absoluteFilePath()));
    }

    // The token goes in the environment, never on the command line, where
    // every local user could read it.
    g.argv[0] = g.uploader;
    g.argv[1] = g_tokenArg;
    g.argv[2] = nullptr;
    if (!g.envp) {
        const std::vector<char *> entries = environmentSnapshot();
        g.envp = new char *[entries.size()];
        std::copy(entries.begin(), entries.end(), g.envp);
    }

    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    g.utcOffsetSeconds = local.tm_gmtoff;

    // The day names exactly as Qt message lines write them.
    const QDate monday(2024, 1, 1);
    for (int i = 0; i < 7; ++i)
        copyText(g.dayNames[i], sizeof(g.dayNames[i]), monday.addDays(i).toString(QStringLiteral("ddd")).toUtf8());

    // The first backtrace loads the unwinder, which allocates; later ones do not.
    void *frames[2];
    ::backtrace(frames, 2);

    // A stack overflow of the GUI thread still gets its report.
    static std::vector<char> alternateStack(std::max<std::size_t>(1 << 16, SIGSTKSZ));
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &ZORVcrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A second fault inside the handler ends the process at once.
    for (int signalNumber : kCrashSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : kCrashSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace zorv
