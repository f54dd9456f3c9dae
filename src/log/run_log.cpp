// The run log's file and list writing, one line at a time under a mutex.
#include "log/run_log.h"

#include "log/format_time.h"
#include "platform/event_pump.h"
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "text/char_helpers.h"
#include "text/control_chars.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <system_error>

namespace kc::log {
namespace {

constexpr std::string_view kSeparatorLine = "-----------------------------------"; // 35 hyphens

} // namespace

void RunLog::SetSiteLabels(SiteLabelFunction labels)
{
    std::lock_guard lock(m_mutex);
    m_labels = std::move(labels);
}

void RunLog::SetView(LogView view)
{
    std::lock_guard lock(m_mutex);
    m_view = std::move(view);
}

void RunLog::OpenRunLog(std::optional<std::chrono::system_clock::time_point> now)
{
    std::lock_guard lock(m_mutex);
    m_file.Close();
    const std::string name = FormatTime(0, "-", now) + ".txt";
    const std::filesystem::path folder = platform::RunOutputDirectory() / text::NativePath(KC_TEXT("日志"));
    std::error_code ignored;
    platform::CreatePrivateFolders(folder, ignored);
    m_path = folder / text::NativePath(name);
    m_file.Open(m_path);
    if (m_view.clearRows)
        m_view.clearRows();
}

void RunLog::CloseRunLog()
{
    std::lock_guard lock(m_mutex);
    m_file.Close();
}

void RunLog::LogLine(std::string_view given, int site)
{
    // Lines carry addresses and service answers: a token or key in them goes no further than here.
    const std::string message = text::RedactSecrets(given);
    {
        std::lock_guard lock(m_mutex);
        LogRow row;
        row.time = FormatTime(2);
        if (site == 0)
            row.site = KC_TEXT("全局");
        else if (m_labels)
            row.site = text::EscapeControlCharacters(text::ValidInternalText(m_labels(site)));
        // Titles and words come from the user's files: a byte that is no character of the file's encoding
        // would leave the log unreadable from there on in some editors, so it is written as "?". Control
        // characters from shops and files are shown, never acted on by the terminal or editor showing the log.
        const std::string valid = text::EscapeControlCharacters(text::ValidInternalText(message));
        if (message.empty())
            m_file.WriteLine({kSeparatorLine, "\r\n"});
        else
            m_file.WriteLine({row.time, "\t", row.site, "\t", valid, "\r\n"});
        if (m_view.appendRow) {
            row.message = valid;
            m_view.appendRow(row);
        }
    }
    platform::PumpEvents();
}

std::filesystem::path RunLog::CurrentFile() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::string RunLog::LocateCaption() const
{
    std::lock_guard lock(m_mutex);
    if (m_path.empty())
        return KC_TEXT("开始更新之后才有日志");
    return KC_TEXT("点击定位日志文件：") + text::InternalPath(m_path.filename());
}

} // namespace kc::log
