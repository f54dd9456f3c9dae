// Ctrl-C and SIGTERM as a cooperative stop for the commands that run long work on several threads.
#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace kc::app {

// Blocks SIGINT and SIGTERM in the constructing thread (create it before any other thread, so that every
// thread started later inherits the mask) and, while watching, takes them on a thread of its own: the
// first one calls the stop function, a second one ends the process at once. Unwatch wakes the watcher
// and returns without waiting out any time-out, so a command ends as soon as its work is done.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Starts the watcher; stop runs on the watcher thread. prefix names the command in the message of a
    // second signal ("kestrune-courier run").
    bool Watch(std::function<void()> stop, const char* prefix);
    // Ends the watching; what the stop function refers to may go away afterwards.
    void Unwatch();
    bool Signalled() const { return m_signalled.load(); }

private:
    sigset_t m_signals;
    sigset_t m_previous;
    int m_signalFd = -1;
    int m_wakeFd = -1;
    std::thread m_watcher;
    std::atomic<bool> m_signalled{false};
};

// Keeps the process's servers up until Ctrl-C or SIGTERM: says so on standard output and waits for one of
// them (blocked in the calling thread first, so the signal cannot end the process meanwhile).
void ServeUntilStopped();

} // namespace kc::app
