// The stop-signal watcher: a signalfd for the stop signals and an eventfd to wake it, waited on together.
#include "app/stop_signals.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace kc::app {

StopSignals::StopSignals()
{
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    // The signals are blocked in this thread, and the previous mask is kept for the destructor.
    // The signalfd then receives the blocked signals.
    pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
    m_signalFd = signalfd(-1, &m_signals, SFD_CLOEXEC);
    // Either descriptor may be -1 if it could not be created. Watch then refuses to start.
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
}

StopSignals::~StopSignals()
{
    // The watcher is stopped before the descriptors it polls are closed.
    Unwatch();
    if (m_signalFd >= 0)
        close(m_signalFd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

bool StopSignals::Watch(std::function<void()> stop, const char* prefix)
{
    // Watch refuses when a descriptor is missing or a watcher is already running.
    if (m_signalFd < 0 || m_wakeFd < 0 || m_watcher.joinable())
        return false;
    m_watcher = std::thread([this, stop = std::move(stop), prefix] {
        pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        int received = 0;
        while (true) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // A wake ends the thread even if a signal is waiting at the same time.
            if (fds[1].revents != 0)
                return;
            signalfd_siginfo info{};
            if (read(m_signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
                continue;
            // The first signal sets the flag and then calls stop. A later one ends the process
            // with _Exit, which runs no destructors. For example, SIGINT (2) exits with 130.
            if (++received == 1) {
                m_signalled.store(true);
                stop();
            } else {
                std::fprintf(stderr, "%s：立即停止\n", prefix);
                std::_Exit(128 + static_cast<int>(info.ssi_signo));
            }
        }
    });
    return true;
}

void ServeUntilStopped()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Only the calling thread's mask changes, and it is not restored. sigwait returns with the
    // signal's number in received.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::printf("\n网店继续运行；按 Ctrl-C 停止。\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
}

void StopSignals::Unwatch()
{
    // Without a running watcher, there is nothing to wake.
    if (!m_watcher.joinable())
        return;
    const uint64_t one = 1;
    // The eventfd counter cannot overflow from one write; a failed write would leave the join waiting, so
    // it is retried on an interruption only.
    while (write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
    m_watcher.join();
}

} // namespace kc::app
