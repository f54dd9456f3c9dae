// The login-captcha switch: the "$is_vertify" statement of every admin.php below a folder, rewritten whole-file.
#include "tools/captcha_switch.h"

#include "config/atomic_file.h"
#include "platform/event_pump.h"
#include "text/char_helpers.h"
#include "text/markers.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kc::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSetting = "$is_vertify";

// The statement with every single-byte from digit turned into to; the bytes of a two- or four-byte character
// (a four-byte one holds digit bytes) stay as they are.
std::string SwapDigit(std::string_view statement, char from, char to)
{
    std::string out(statement);
    for (size_t pos = 0; pos < out.size();) {
        const size_t length = text::CharLength(out, pos);
        if (length == 1 && out[pos] == from)
            out[pos] = to;
        pos += length;
    }
    return out;
}

bool HoldsDigit(std::string_view statement, char digit)
{
    for (size_t pos = 0; pos < statement.size();) {
        const size_t length = text::CharLength(statement, pos);
        if (length == 1 && statement[pos] == digit)
            return true;
        pos += length;
    }
    return false;
}

bool IsAdminPhp(const std::string& name)
{
    static constexpr std::string_view kName = "admin.php";
    if (name.size() != kName.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i])
            return false;
    }
    return true;
}

size_t ByteOrderMarkLength(std::string_view bytes, int encoding)
{
    if (encoding == text::kEncodingUtf8 && bytes.starts_with("\xEF\xBB\xBF"))
        return 3;
    if ((encoding == text::kEncodingUtf16Le && bytes.starts_with("\xFF\xFE"))
        || (encoding == text::kEncodingUtf16Be && bytes.starts_with("\xFE\xFF")))
        return 2;
    return 0;
}

// Whether path lies in folder or below it; both are resolved paths without "." or "..".
bool IsInside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue; // the trailing empty part of a folder written with a final "/"
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// Whether a name is that of a temporary file a rewrite of an admin.php leaves beside it: ".admin.php.tmp.*".
bool IsAdminPhpTemporary(const std::string& name)
{
    return name.size() > 15 && name[0] == '.' && IsAdminPhp(name.substr(1, 9)) && name.compare(10, 5, ".tmp.") == 0;
}

// The text "$is_vertify" as UTF-16 in either byte order: a file holding it so, which detection did not read as
// UTF-16 (no byte-order mark), cannot be switched without damage.
bool HoldsSettingAsUtf16(std::string_view bytes)
{
    std::string little;
    std::string big;
    for (const char c : kSetting) {
        little += c;
        little += '\0';
        big += '\0';
        big += c;
    }
    return bytes.find(little) != std::string_view::npos || bytes.find(big) != std::string_view::npos;
}

class Walk {
public:
    Walk(CaptchaMode mode, const CaptchaWalkHooks& hooks)
        : m_mode(mode)
        , m_hooks(hooks)
    {
    }
    ~Walk()
    {
        for (const Replaced& entry : m_late)
            ::close(entry.oldFd);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    CaptchaReport Run(std::string_view folder)
    {
        const fs::path root = text::NativePath(folder);
        struct stat info { };
        std::error_code error;
        if (root.empty() || ::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            Problem(root, CaptchaProblemKind::kFolderMissing);
            return std::move(m_report);
        }
        // Everything the walk touches must resolve to a place below this.
        m_root = fs::canonical(root, error);
        if (error) {
            Problem(root, CaptchaProblemKind::kFolderUnreadable);
            return std::move(m_report);
        }
        std::vector<Entry> pending{{root, m_root}};
        while (!pending.empty()) {
            if (StopRequested())
                break;
            const Entry folder = pending.back();
            pending.pop_back();
            std::vector<Entry> subfolders;
            if (!Visit(folder, subfolders))
                break;
            pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
        }
        LookAtReplacedFiles();
        return std::move(m_report);
    }

private:
    // A path as the walk found it (what the report names) and the place it resolves to (what is read and
    // written, so that a link cannot be swapped between the check and the write).
    struct Entry {
        fs::path shown;
        fs::path real;
    };

    bool StopRequested()
    {
        if (m_hooks.stopRequested && m_hooks.stopRequested()) {
            m_report.stopped = true;
            return true;
        }
        return false;
    }

    void Problem(const fs::path& path, CaptchaProblemKind kind)
    {
        m_report.problems.push_back({text::InternalPath(path), kind, {}});
    }

    // Resolves a path found in a listing. A link that leads out of the root is skipped and listed; one that
    // cannot be resolved (it leads nowhere) is a problem of the kind given.
    std::optional<Entry> Resolve(const fs::path& found, CaptchaProblemKind unresolved)
    {
        std::error_code error;
        fs::path real = fs::canonical(found, error);
        if (error) {
            Problem(found, unresolved);
            return std::nullopt;
        }
        if (!IsInside(real, m_root)) {
            m_report.skipped.push_back(
                {text::InternalPath(found), CaptchaProblemKind::kLinkOutside, text::InternalPath(real)});
            return std::nullopt;
        }
        return Entry{found, std::move(real)};
    }

    // Lists one folder, switches its admin.php files and hands back its subfolders. False when a stop ended it.
    bool Visit(const Entry& folder, std::vector<Entry>& subfolders)
    {
        struct stat info { };
        if (::stat(folder.real.c_str(), &info) != 0) {
            Problem(folder.shown, CaptchaProblemKind::kFolderUnreadable);
            return true;
        }
        // A folder reached a second time (through a link) is not walked again, which also ends link loops.
        if (!m_visited.emplace(info.st_dev, info.st_ino).second)
            return true;
        platform::PumpEvents();

        std::vector<fs::path> files;
        std::vector<fs::path> folders;
        std::error_code error;
        fs::directory_iterator it(folder.real, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            if (it->is_directory(typeError))
                folders.push_back(folder.shown / name);
            else if (IsAdminPhp(name))
                files.push_back(folder.shown / name);
            else if (IsAdminPhpTemporary(name) && config::RemoveIfStaleTemporary(it->path()))
                m_report.removedTemporaries.push_back(text::InternalPath(folder.shown / name));
        }
        ++m_report.folders;
        if (error)
            Problem(folder.shown, CaptchaProblemKind::kFolderUnreadable);
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
        for (const fs::path& found : folders) {
            if (std::optional<Entry> entry = Resolve(found, CaptchaProblemKind::kFolderUnreadable))
                subfolders.push_back(std::move(*entry));
        }

        for (const fs::path& found : files) {
            const std::optional<Entry> file = Resolve(found, CaptchaProblemKind::kFileUnreadable);
            // One file under two names (a link beside it) is switched and counted once. By its resolved path, not
            // its inode: the rewrite gives the file a new one.
            if (!file || !m_visitedFiles.insert(file->real).second)
                continue;
            if (!SwitchFile(*file))
                continue;
            platform::PumpEvents();
            if (StopRequested())
                return false;
        }
        return true;
    }

    // Switches one file. True when the file holds the setting (whatever then became of it).
    bool SwitchFile(const Entry& file)
    {
        const std::string path = text::InternalPath(file.shown);
        const std::string real = text::InternalPath(file.real);
        bool announced = false;
        // Another writer's change between the read and the rename makes the rewrite start over on its version.
        for (int attempt = 0; attempt < kRewriteAttempts; ++attempt) {
            std::string bytes;
            switch (text::ReadRegularFile(real, bytes, kMostCaptchaFileBytes)) {
            case text::RegularFile::kRead:
                break;
            case text::RegularFile::kNotRegular:
                return false; // a pipe or a device under that name is no source file
            case text::RegularFile::kTooLarge:
                Problem(file.shown, CaptchaProblemKind::kFileTooLarge);
                return false;
            default:
                Problem(file.shown, CaptchaProblemKind::kFileUnreadable);
                return false;
            }
            int detected = text::kEncodingGbk;
            const std::string original = text::LoadText({}, text::kEncodingAuto, &detected, bytes);
            if (text::FindText(original, kSetting, 0, false) == std::string::npos) {
                if (!HoldsSettingAsUtf16(bytes))
                    return false;
                // The setting is there, in an encoding that was not recognised: any rewrite would damage it.
                Problem(file.shown, CaptchaProblemKind::kEncodingNotKept);
                return true;
            }
            if (m_hooks.onFile && !announced)
                m_hooks.onFile(path);
            announced = true;

            SwitchedText switched = SwitchCaptchaText(original, m_mode);
            if (switched.state != CaptchaState::kSwitched) {
                ++m_report.count;
                return true;
            }
            // A UTF-16 file keeps its byte-order mark: without it, the next reading would not know the file for
            // UTF-16 and find no setting in it. A UTF-8 file loses its mark, which PHP would send as output.
            const size_t mark = ByteOrderMarkLength(bytes, detected);
            const bool keepMark = mark > 0 && detected != text::kEncodingUtf8;
            // What was read must come back byte for byte when written unchanged, or the rewrite would damage the
            // rest of the file (a zero byte ends the text; a misread encoding loses characters).
            std::string unchanged;
            text::SaveText({}, original, detected, &unchanged, !keepMark);
            if (std::string_view(bytes).substr(keepMark ? 0 : mark) != unchanged) {
                Problem(file.shown, CaptchaProblemKind::kEncodingNotKept);
                return true;
            }
            // The rename that makes the write whole would also replace a file the owner made read-only. A file
            // without any write permission counts as read-only even for root, who may write anything.
            struct stat info { };
            if (::stat(file.real.c_str(), &info) != 0 || (info.st_mode & 0222) == 0
                || ::faccessat(AT_FDCWD, file.real.c_str(), W_OK, AT_EACCESS) != 0) {
                Problem(file.shown, CaptchaProblemKind::kFileReadOnly);
                return true;
            }
            std::string encoded;
            text::SaveText({}, switched.text, detected, &encoded, !keepMark);
            Race("read", file.real);
            const config::ReplaceResult replaced = config::ReplaceUnlessChanged(
                file.real, bytes, encoded, [&](std::string_view stage) { Race(stage, file.real); });
            if (replaced.outcome == config::ReplaceOutcome::kReplaced) {
                Race("replaced", file.real);
                ++m_report.count;
                if (m_report.changed.empty() || m_report.changed.back() != path)
                    m_report.changed.push_back(path);
                m_late.push_back(
                    {file, std::move(bytes), std::move(encoded), replaced.oldFd, std::chrono::steady_clock::now()});
                if (m_late.size() >= kMostLateChecks)
                    LookAtReplacedFiles();
                return true;
            }
            if (replaced.outcome == config::ReplaceOutcome::kFailed) {
                Problem(file.shown, CaptchaProblemKind::kFileNotWritten);
                return true;
            }
        }
        Problem(file.shown, CaptchaProblemKind::kChangedMeanwhile);
        return true;
    }

    void Race(std::string_view stage, const fs::path& real)
    {
        if (m_hooks.race)
            m_hooks.race(stage, real.native());
    }

public:
    // The last look at the files replaced so far: a writer that opened a file before its exchange may have written
    // into the old one since. Such an edit is put back (when the file is still ours) and the file switched again.
    void LookAtReplacedFiles()
    {
        if (m_late.empty())
            return;
        // A writer between its open and its write is a matter of microseconds; give the newest a moment.
        const auto settle = m_late.back().replacedAt + std::chrono::milliseconds(2);
        std::this_thread::sleep_until(settle);
        std::vector<Replaced> late = std::move(m_late);
        m_late.clear();
        for (Replaced& entry : late) {
            const bool edited = !config::StillHolds(entry.oldFd, entry.read);
            std::string oldNow;
            if (edited) {
                struct stat info { };
                oldNow.resize(::fstat(entry.oldFd, &info) == 0 ? static_cast<size_t>(info.st_size) : 0);
                const ssize_t got = ::pread(entry.oldFd, oldNow.data(), oldNow.size(), 0);
                oldNow.resize(got > 0 ? static_cast<size_t>(got) : 0);
            }
            ::close(entry.oldFd);
            if (!edited)
                continue;
            std::string current;
            if (text::ReadRegularFile(text::InternalPath(entry.file.real), current, kMostCaptchaFileBytes)
                    != text::RegularFile::kRead
                || current != entry.written)
                continue; // someone saved a version of their own after ours: it stands
            // The other writer's edit went into the file we replaced: it comes back, and is switched.
            const config::ReplaceResult restored = config::ReplaceUnlessChanged(entry.file.real, entry.written, oldNow);
            if (restored.oldFd >= 0)
                ::close(restored.oldFd);
            if (restored.outcome == config::ReplaceOutcome::kReplaced) {
                --m_report.count;
                SwitchFile(entry.file);
            }
        }
        // The files switched again were replaced again: they get their last look too (a writer that keeps
        // appending cannot keep the walk going for long).
        if (!m_late.empty() && ++m_lateRounds < kMostLateRounds)
            LookAtReplacedFiles();
    }

private:
    // A file this walk replaced: what it read, what it wrote, and the old file, open.
    struct Replaced {
        Entry file;
        std::string read;
        std::string written;
        int oldFd = -1;
        std::chrono::steady_clock::time_point replacedAt;
    };

    static constexpr int kRewriteAttempts = 5;
    static constexpr size_t kMostLateChecks = 64;
    static constexpr int kMostLateRounds = 8;
    std::vector<Replaced> m_late;
    int m_lateRounds = 0;

    CaptchaMode m_mode;
    const CaptchaWalkHooks& m_hooks;
    CaptchaReport m_report;
    fs::path m_root;
    std::set<std::pair<dev_t, ino_t>> m_visited;
    std::set<fs::path> m_visitedFiles;
};

} // namespace

SwitchedText SwitchCaptchaText(std::string_view text, CaptchaMode mode)
{
    SwitchedText result;
    result.text.assign(text);
    const size_t start = text::FindText(text, kSetting, 0, false);
    if (start == std::string_view::npos)
        return result;
    result.state = CaptchaState::kAlready;
    const size_t end = text.find(';', start + kSetting.size());
    if (end == std::string_view::npos || end == start + kSetting.size())
        return result; // an empty statement: nothing to switch
    const std::string_view statement = text.substr(start, end + 1 - start);
    const char from = mode == CaptchaMode::kOff ? '1' : '0';
    const char to = mode == CaptchaMode::kOff ? '0' : '1';
    if (mode == CaptchaMode::kOff ? HoldsDigit(statement, '0') : !HoldsDigit(statement, '0'))
        return result;
    if (!HoldsDigit(statement, from))
        return result;

    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = start; at != std::string_view::npos; at = text::FindText(text, statement, copied, false)) {
        out.append(text.substr(copied, at - copied));
        out += SwapDigit(text.substr(at, statement.size()), from, to);
        copied = at + statement.size();
    }
    out.append(text.substr(copied));
    result.state = CaptchaState::kSwitched;
    result.text = std::move(out);
    return result;
}

CaptchaReport SwitchCaptcha(std::string_view folder, CaptchaMode mode, const CaptchaWalkHooks& hooks)
{
    return Walk(mode, hooks).Run(folder);
}

} // namespace kc::tools
