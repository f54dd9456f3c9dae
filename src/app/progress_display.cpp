// The status line on a terminal: a ticker redraws it, and standard output is routed through a stream that
// clears it before each line and draws it again after, so log lines and the status never share a line.
#include "app/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kc::app {
namespace {

constexpr auto kTick = std::chrono::milliseconds(250);

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

const char kClear[] = "\r\x1b[K";

} // namespace

ProgressDisplay::ProgressDisplay(std::string label, std::string prefix, bool quiet, int plainEverySeconds)
    : m_label(std::move(label))
    , m_prefix(std::move(prefix))
    , m_live(!quiet && ::isatty(STDERR_FILENO) == 1)
    , m_plainEvery(quiet ? 0 : plainEverySeconds)
    , m_start(std::chrono::steady_clock::now())
    , m_lastPlain(m_start)
{
    if (!m_live && m_plainEvery <= 0)
        return;
    if (m_live) {
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10)
            m_columns = size.ws_col;
        // Lines for the same terminal go through this stream, which keeps them off the status line.
        if (::isatty(STDOUT_FILENO) == 1) {
            std::fflush(stdout);
            cookie_io_functions_t functions{};
            functions.write = &ProgressDisplay::WriteOut;
            m_wrappedStdout = fopencookie(this, "w", functions);
            if (m_wrappedStdout) {
                std::setvbuf(m_wrappedStdout, nullptr, _IOLBF, 0);
                m_savedStdout = stdout;
                stdout = m_wrappedStdout; // glibc's stdout is an ordinary variable
            }
        }
    }
}

ProgressDisplay::~ProgressDisplay()
{
    Finish();
    if (m_wrappedStdout)
        std::fclose(m_wrappedStdout);
}

void ProgressDisplay::Finish()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
    }
    m_wake.notify_all();
    if (m_ticker.joinable())
        m_ticker.join();
    // The stream stays open until the display goes: a host that was handed it may still write a line, which
    // then goes straight through.
    if (m_wrappedStdout) {
        std::fflush(m_wrappedStdout);
        stdout = m_savedStdout;
    }
    const std::lock_guard lock(m_mutex);
    if (m_drawn)
        WriteAll(STDERR_FILENO, kClear, sizeof kClear - 1);
    m_drawn = false;
}

void ProgressDisplay::SetTotal(int64_t total, const std::string& unit)
{
    {
        const std::lock_guard lock(m_mutex);
        m_unit = unit;
    }
    m_total.store(total);
    // The first drawing comes with the first total, so that it never shows a count of nothing.
    const std::lock_guard lock(m_mutex);
    if (!m_ticker.joinable() && !m_finished && (m_live || m_plainEvery > 0))
        m_ticker = std::thread([this] { Tick(); });
}

void ProgressDisplay::SetSites(int64_t done, int64_t total)
{
    m_sitesTotal.store(total);
    m_sitesDone.store(done);
}

void ProgressDisplay::Add(int64_t done)
{
    m_done.fetch_add(done);
}

void ProgressDisplay::SetDone(int64_t done)
{
    m_done.store(done);
}

void ProgressDisplay::AddSiteDone()
{
    if (m_sitesDone.load() < 0)
        m_sitesDone.store(0);
    m_sitesDone.fetch_add(1);
}

void ProgressDisplay::AddPublished(int64_t n)
{
    ShowPublished();
    m_published.fetch_add(n);
}

void ProgressDisplay::AddFailures(int64_t n)
{
    ShowFailures();
    m_failures.fetch_add(n);
}

void ProgressDisplay::SetSampler(std::function<void(log::ProgressCounts&)> sampler)
{
    const std::lock_guard lock(m_mutex);
    m_sampler = std::move(sampler);
}

log::ProgressCounts ProgressDisplay::Counts()
{
    log::ProgressCounts counts;
    counts.label = m_label;
    counts.done = m_done.load();
    counts.total = m_total.load();
    counts.unit = m_unit;
    counts.sitesDone = m_sitesDone.load();
    counts.sitesTotal = m_sitesTotal.load();
    counts.published = m_published.load();
    counts.failures = m_failures.load();
    if (m_sampler)
        m_sampler(counts);
    return counts;
}

void ProgressDisplay::Tick()
{
    std::unique_lock lock(m_mutex);
    while (!m_finished) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        if (m_live) {
            const std::string line = kClear + log::RenderProgress(Counts(), elapsed, m_columns - 1);
            WriteAll(STDERR_FILENO, line.data(), line.size());
            m_drawn = true;
        } else if (now - m_lastPlain >= std::chrono::seconds(m_plainEvery)) {
            m_lastPlain = now;
            const std::string line = m_prefix + ": " + log::RenderProgress(Counts(), elapsed) + "\n";
            WriteAll(STDERR_FILENO, line.data(), line.size());
        }
        m_wake.wait_for(lock, kTick);
    }
}

ssize_t ProgressDisplay::WriteOut(void* cookie, const char* data, size_t size)
{
    auto* self = static_cast<ProgressDisplay*>(cookie);
    const std::lock_guard lock(self->m_mutex);
    if (self->m_drawn) {
        WriteAll(STDERR_FILENO, kClear, sizeof kClear - 1);
        self->m_drawn = false;
    }
    // Through the stream standard output was before (the commands' filter, which writes the descriptor itself).
    std::fwrite(data, 1, size, self->m_savedStdout);
    std::fflush(self->m_savedStdout);
    // The ticker draws the line again within a tick.
    return static_cast<ssize_t>(size);
}

} // namespace kc::app
