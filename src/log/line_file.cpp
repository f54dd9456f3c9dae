// Writing a file's lines with one gathering write each.
#include "log/line_file.h"

#include "platform/file_writes.h"

#include <fcntl.h>
#include <sys/uio.h>

#include <array>
#include <utility>

namespace kc::log {
namespace {

constexpr size_t kMostPieces = 16;

} // namespace

LineFile::LineFile(LineFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

LineFile& LineFile::operator=(LineFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool LineFile::Open(const std::filesystem::path& path)
{
    Close();
    // Appending: two runs started in the same second share a name, and the second must not wipe the first.
    // The lines hold shops' answers: a new file is its owner's alone, whatever the umask.
    m_fd = platform::OpenFile(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    return m_fd >= 0;
}

void LineFile::Close()
{
    platform::CloseFile(m_fd);
    m_fd = -1;
}

bool LineFile::Sync()
{
    return m_fd >= 0 && platform::SyncFile(m_fd);
}

bool LineFile::WriteLine(std::initializer_list<std::string_view> pieces)
{
    if (m_fd < 0 || pieces.size() > kMostPieces)
        return false;
    std::array<iovec, kMostPieces> parts{};
    size_t count = 0;
    for (const std::string_view piece : pieces) {
        if (piece.empty())
            continue;
        parts[count].iov_base = const_cast<char*>(piece.data());
        parts[count].iov_len = piece.size();
        ++count;
    }
    // A write cut short (a full disk, a signal) goes on where it stopped, so a line is never half there
    // while the next one follows.
    return platform::WriteAll(m_fd, parts.data(), static_cast<int>(count));
}

} // namespace kc::log
