/*
 * Writes a crash report from inside a signal handler, and restarts a crashed program from a parent
 * process. installCrashReport() fills the static buffers first and installs the handlers last;
 * when a signal comes, onCrash() has the report built in fixed buffers and raises the signal again
 * to end the process. superviseRestarts() forks, and the parent waits for the child and starts
 * another when a signal other than a termination request ended it. The raised signal links the
 * two: by it the supervisor recognises a crash.
 */
#include "app/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
// Restarts allowed within the window below; a program that crashes at every start is left
// stopped rather than started forever.
constexpr int kMaxRestarts = 5;
constexpr time_t kRestartWindowSeconds = 600;

// Everything the handler needs is prepared beforehand: it may only make async-signal-safe calls.
char reportPrefix[4096];
char versionText[64];
alignas(16) char alternateStack[1 << 16];

// A small fixed-size text, filled without allocating.
struct Text
{
    // Text past 512 bytes is cut off without a sign, which is why the report's path has its length
    // checked before use.
    char buffer[512];
    size_t length = 0;

    void add(const char *text)
    {
        while (*text && length < sizeof buffer)
            buffer[length++] = *text++;
    }
    // Digits are produced last first and padded at that end: 7 with two digits is held as "70" and
    // copied backwards as "07". Negating in unsigned arithmetic keeps the smallest long long from
    // overflowing.
    void addNumber(long long value, int digits = 1)
    {
        char reversed[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
        do {
            reversed[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest && count < 24);
        while (count < digits && count < 24)
            reversed[count++] = '0';
        if (negative)
            add("-");
        while (count && length < sizeof buffer)
            buffer[length++] = reversed[--count];
    }
    void writeTo(int fd) const
    {
        size_t done = 0;
        while (done < length) {
            const ssize_t written = ::write(fd, buffer + done, length - done);
            if (written <= 0)
                return;
            done += static_cast<size_t>(written);
        }
    }
};

const char *signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV (acesso inválido à memória)";
    case SIGBUS:
        return "SIGBUS (erro de barramento)";
    case SIGFPE:
        return "SIGFPE (erro aritmético)";
    case SIGILL:
        return "SIGILL (instrução inválida)";
    case SIGABRT:
        return "SIGABRT (programa abortado)";
    default:
        return "desconhecido";
    }
}

// The calendar date of a count of days since 1970-01-01 (proleptic Gregorian), without the C
// library's time functions, which are not async-signal-safe.
void addUtcTime(Text &text, time_t seconds)
{
    const long long days = seconds / 86400;
    const long long inDay = seconds % 86400;
    // Years are counted from 1 March, so that a leap day falls at a year's end; 719468 moves day 0
    // to 0000-03-01. For 1700000000 seconds, days is 19675, z 739143, era 5 and dayOfEra 8658.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    // Leap days are taken out before dividing by 365: 8658 loses 5 and gives year 23 of the era.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March (31, 30, 31, 30, 31) make 153 days. Day 258 gives mp 8, which is
    // November, and day 14.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the year that began in March, so they need 1 more. The example
    // gives 23 + 2000 = 2023.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    text.addNumber(year, 4);
    text.add("-");
    text.addNumber(month, 2);
    text.add("-");
    text.addNumber(day, 2);
    text.add(" ");
    text.addNumber(inDay / 3600, 2);
    text.add(":");
    text.addNumber(inDay / 60 % 60, 2);
    text.add(":");
    text.addNumber(inDay % 60, 2);
    text.add(" UTC");
}

void writeCrashReport(int number)
{
    const time_t now = ::time(nullptr);
    Text path;
    path.add(reportPrefix);
    path.addNumber(static_cast<long long>(now), 10);
    path.add("-");
    path.addNumber(::getpid());
    path.add(".txt");
    // A path that leaves no room for the terminator gives no report, rather than a file under a
    // cut name.
    if (path.length >= sizeof path.buffer)
        return;
    path.buffer[path.length] = '\0';
    const int fd = ::open(path.buffer, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    Text head;
    head.add("Pontuaro ");
    head.add(versionText);
    head.add(" parou por uma falha\nSinal: ");
    head.addNumber(number);
    head.add(" ");
    head.add(signalName(number));
    head.add("\nHora: ");
    addUtcTime(head, now);
    head.add("\nProcesso: ");
    head.addNumber(::getpid());
    head.add("\nPilha:\n");
    // Written before the stack trace, so that these lines are in the file even if walking a
    // damaged stack crashes again.
    head.writeTo(fd);
    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
}

void onCrash(int number)
{
    const int savedErrno = errno;
    writeCrashReport(number);
    errno = savedErrno;
    // SA_RESETHAND gave the signal its default action back: the process ends as it would have,
    // with a core file where the system keeps them.
    ::raise(number);
}

void copyInto(char *target, size_t size, const QByteArray &text)
{
    const size_t length = std::min(size - 1, static_cast<size_t>(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

volatile sig_atomic_t supervisedChild = 0;

void forwardTermination(int number)
{
    // The test matters: kill() with 0 would signal the supervisor's whole process group.
    if (supervisedChild > 0)
        ::kill(supervisedChild, number);
}

} // namespace

namespace Platform {

QString executableFolder(const char *argv0)
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.isEmpty() ? QString::fromLocal8Bit(argv0) : self).absolutePath();
}

void installCrashReport(const QString &folder, const QByteArray &version)
{
    copyInto(reportPrefix, sizeof reportPrefix,
             QFile::encodeName(QDir(folder).filePath(QStringLiteral("falha-"))));
    copyInto(versionText, sizeof versionText, version);
    // The first backtrace() loads the unwinder, which allocates: done here, not in a crash.
    void *frames[2];
    ::backtrace(frames, 2);
    // A stack overflow leaves no stack for the handler: it runs on its own.
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER leaves the signal unblocked in its own handler, so the raise() in onCrash() ends
    // the process at once. SA_ONSTACK selects the alternate stack set above.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (const int number : kCrashSignals)
        ::sigaction(number, &action, nullptr);
}

int superviseRestarts()
{
    time_t windowStart = ::time(nullptr);
    int restarts = 0;
    struct sigaction action = {};
    action.sa_handler = forwardTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    while (true) {
        const pid_t child = ::fork();
        if (child < 0)
            return -1; // no supervisor, but the program itself still runs
        // From the second round on, the child inherits the forwarding handlers, so it goes back to
        // the defaults before the program runs.
        if (child == 0) {
            for (const int number : {SIGTERM, SIGINT, SIGHUP})
                ::signal(number, SIG_DFL);
            return -1;
        }
        supervisedChild = child;
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(number, &action, nullptr);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        supervisedChild = 0;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        const int number = WTERMSIG(status);
        // A requested stop is not a crash and brings no restart. The status follows the shell's
        // convention: SIGTERM, 15, gives 143.
        if (number == SIGTERM || number == SIGINT || number == SIGHUP)
            return 128 + number;
        const time_t now = ::time(nullptr);
        // A crash 601 seconds after the window began opens a new window and counts as its first.
        // The sixth crash within one window ends the supervisor instead of starting the program
        // again.
        if (now - windowStart > kRestartWindowSeconds) {
            windowStart = now;
            restarts = 0;
        }
        if (++restarts > kMaxRestarts) {
            qCritical("O Pontuaro parou por falha %d vezes em poucos minutos; não será reiniciado",
                      restarts);
            return 128 + number;
        }
        qWarning("O Pontuaro parou com o sinal %d; iniciando de novo", number);
    }
}

} // namespace Platform
