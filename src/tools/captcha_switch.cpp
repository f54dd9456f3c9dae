// The login-captcha switch: the "$is_vertify" statement of every admin.php below a folder, rewritten whole-file.
#include "tools/captcha_switch.h"

#include "config/atomic_file.h"
#include "platform/event_pump.h"
#include "text/char_helpers.h"
#include "text/markers.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kc::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSetting = "$is_vertify";
// An admin.php larger than this is no PHP source worth reading whole; it is reported as unreadable.
constexpr size_t kMostFileBytes = size_t{64} << 20;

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

class Walk {
public:
    Walk(CaptchaMode mode, const CaptchaWalkHooks& hooks)
        : m_mode(mode)
        , m_hooks(hooks)
    {
    }

    CaptchaReport Run(std::string_view folder)
    {
        const fs::path root = text::NativePath(folder);
        struct stat info { };
        if (root.empty() || ::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            Problem(root, CaptchaProblemKind::kFolderMissing);
            return std::move(m_report);
        }
        std::vector<fs::path> pending{root};
        while (!pending.empty()) {
            if (StopRequested())
                break;
            const fs::path folder = pending.back();
            pending.pop_back();
            std::vector<fs::path> subfolders;
            if (!Visit(folder, subfolders))
                break;
            pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
        }
        return std::move(m_report);
    }

private:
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
        m_report.problems.push_back({text::InternalPath(path), kind});
    }

    // Lists one folder, switches its admin.php files and hands back its subfolders. False when a stop ended it.
    bool Visit(const fs::path& folder, std::vector<fs::path>& subfolders)
    {
        struct stat info { };
        if (::stat(folder.c_str(), &info) != 0) {
            Problem(folder, CaptchaProblemKind::kFolderUnreadable);
            return true;
        }
        // A folder reached a second time (through a link) is not walked again, which also ends link loops.
        if (!m_visited.emplace(info.st_dev, info.st_ino).second)
            return true;
        platform::PumpEvents();

        std::vector<fs::path> files;
        std::error_code error;
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code typeError;
            if (it->is_directory(typeError))
                subfolders.push_back(it->path());
            else if (IsAdminPhp(it->path().filename().string()))
                files.push_back(it->path());
        }
        ++m_report.folders;
        if (error)
            Problem(folder, CaptchaProblemKind::kFolderUnreadable);
        std::sort(files.begin(), files.end());
        std::sort(subfolders.begin(), subfolders.end());

        for (const fs::path& file : files) {
            if (!SwitchFile(file))
                continue;
            platform::PumpEvents();
            if (StopRequested())
                return false;
        }
        return true;
    }

    // Switches one file. True when the file holds the setting (whatever then became of it).
    bool SwitchFile(const fs::path& file)
    {
        const std::string path = text::InternalPath(file);
        std::string bytes;
        switch (text::ReadRegularFile(path, bytes, kMostFileBytes)) {
        case text::RegularFile::kRead:
            break;
        case text::RegularFile::kNotRegular:
            return false; // a pipe or a device under that name is no source file
        default:
            Problem(file, CaptchaProblemKind::kFileUnreadable);
            return false;
        }
        int detected = text::kEncodingGbk;
        const std::string original = text::LoadText({}, text::kEncodingAuto, &detected, bytes);
        if (text::FindText(original, kSetting, 0, false) == std::string::npos)
            return false;
        if (m_hooks.onFile)
            m_hooks.onFile(path);

        SwitchedText switched = SwitchCaptchaText(original, m_mode);
        if (switched.state != CaptchaState::kSwitched) {
            ++m_report.count;
            return true;
        }
        // What was read must come back byte for byte when written unchanged, or the rewrite would damage the
        // rest of the file (a zero byte ends the text; a misread encoding loses characters).
        std::string unchanged;
        text::SaveText({}, original, detected, &unchanged, true);
        if (std::string_view(bytes).substr(ByteOrderMarkLength(bytes, detected)) != unchanged) {
            Problem(file, CaptchaProblemKind::kEncodingNotKept);
            return true;
        }
        // The rename that makes the write whole would also replace a file the owner made read-only. A file
        // without any write permission counts as read-only even for root, who may write anything.
        struct stat info { };
        if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 0222) == 0
            || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
            Problem(file, CaptchaProblemKind::kFileReadOnly);
            return true;
        }
        std::string encoded;
        text::SaveText({}, switched.text, detected, &encoded, true);
        if (!config::WriteFileAtomically(file, encoded)) {
            Problem(file, CaptchaProblemKind::kFileNotWritten);
            return true;
        }
        ++m_report.count;
        m_report.changed.push_back(path);
        return true;
    }

    CaptchaMode m_mode;
    const CaptchaWalkHooks& m_hooks;
    CaptchaReport m_report;
    std::set<std::pair<dev_t, ino_t>> m_visited;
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
