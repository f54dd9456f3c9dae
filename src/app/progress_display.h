// The live status line of a command's long work on standard error: drawn only when standard error is a
// terminal (and not --quiet), kept below the lines the command prints on standard output; without a terminal,
// long work says how far it is in a plain line every few seconds instead.
#pragma once

#include "log/progress_line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kc::app {

// Without a terminal, long work says how far it is at most this often (seconds).
inline constexpr int kPlainProgressSeconds = 5;

class ProgressDisplay {
public:
    // label: what works ("run", "batch delete-articles"); prefix: how a plain line starts ("kestrune-courier
    // batch"); plainEverySeconds: without a terminal, a plain line on standard error at most this often (0:
    // none). quiet: nothing at all.
    ProgressDisplay(std::string label, std::string prefix, bool quiet, int plainEverySeconds = 0);
    // Finishes, and closes the stream standard output went through.
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Whether the live line is drawn.
    bool Live() const { return m_live; }

    // The counts, from any thread.
    void SetTotal(int64_t total, const std::string& unit);
    void SetSites(int64_t done, int64_t total);
    void Add(int64_t done = 1);
    void SetDone(int64_t done);
    void AddSiteDone();
    void AddPublished(int64_t n = 1);
    void AddFailures(int64_t n = 1);
    void ShowFailures() { m_failures.store(std::max<int64_t>(m_failures.load(), 0)); }
    void ShowPublished() { m_published.store(std::max<int64_t>(m_published.load(), 0)); }
    // Called before each drawing to fill in counts kept elsewhere (the run's published articles).
    void SetSampler(std::function<void(log::ProgressCounts&)> sampler);

    // Ends the live line (cleared) and the ticking, and puts standard output back; later calls do nothing.
    void Finish();

private:
    log::ProgressCounts Counts();
    void Tick();
    static ssize_t WriteOut(void* cookie, const char* data, size_t size);

    std::string m_label;
    std::string m_prefix;
    bool m_live = false;
    int m_plainEvery = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastPlain;

    std::atomic<int64_t> m_done{0};
    std::atomic<int64_t> m_total{0};
    std::atomic<int64_t> m_sitesDone{-1};
    std::atomic<int64_t> m_sitesTotal{0};
    std::atomic<int64_t> m_published{-1};
    std::atomic<int64_t> m_failures{-1};
    std::string m_unit = "个站点";
    std::function<void(log::ProgressCounts&)> m_sampler;

    std::mutex m_mutex; // the terminal: drawing and the lines of standard output
    bool m_drawn = false;
    size_t m_columns = 80;
    std::FILE* m_savedStdout = nullptr;
    std::FILE* m_wrappedStdout = nullptr;
    bool m_finished = false;
    std::condition_variable m_wake;
    std::thread m_ticker;
};

} // namespace kc::app
