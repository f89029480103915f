/*
 * Turns a Unix signal into an ordinary call from the event loop. The handler writes the signal's
 * number as one byte into a socket pair; a notifier on the other end wakes dispatch, which reads
 * it and runs the matching callback. The pair is shared by the whole file, so only one UnixSignals
 * may exist at a time.
 */
#include "app/unixsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void forwardSignal(int number)
{
    const char byte = static_cast<char>(number);
    // Only async-signal-safe work here: one byte into the pipe.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

UnixSignals::UnixSignals(QObject *parent)
    : QObject(parent)
{
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::dispatch);
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGUSR1})
        ::sigaction(number, &action, nullptr);
}

UnixSignals::~UnixSignals()
{
    // Default handling returns before the sockets close, so forwardSignal is not left writing to a
    // closed descriptor.
    for (const int number : {SIGTERM, SIGINT, SIGUSR1})
        ::signal(number, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
}

void UnixSignals::dispatch()
{
    char number = 0;
    if (::read(signalPipe[1], &number, 1) != 1)
        return;
    if (number == SIGUSR1) {
        if (onScreenshot)
            onScreenshot();
    } else if (onTerminate) {
        onTerminate();
    }
}
