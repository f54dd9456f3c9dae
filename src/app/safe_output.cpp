// The filter of the commands' standard output and standard error: secrets hidden, control characters escaped.
#include "app/safe_output.h"

#include "text/control_chars.h"
#include "text/redaction.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kc::app {

// The state behind one wrapped stream: the descriptor it writes to, whether it holds back
// unfinished lines, and the bytes carried from one write call to the next. The stream owns it, and
// its close function deletes it.
struct SafeStandardStreams::Sink {
    int fd = -1;
    bool wholeLines = false;
    std::string carry;
};

namespace {

// Writes until every byte is out. It retries when a write is interrupted. Any other failure, or a
// write of zero bytes, ends it, and the rest of the bytes are not written.
void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

std::string SafeOutputPiece(std::string_view piece, std::string& carry, bool wholeLines)
{
    static constexpr size_t kMostHeldBack = 64 * 1024;
    std::string text = std::move(carry);
    carry.clear();
    text.append(piece);
    // Only the finished part goes out. An incomplete UTF-8 tail is held back, and so is a trailing
    // CR when there is no such tail, so that a CR and an LF arriving in separate pieces are seen
    // together.
    size_t keep = text::IncompleteUtf8Tail(text);
    if (keep == 0 && !text.empty() && text.back() == '\r')
        keep = 1;
    if (wholeLines) {
        const size_t lineEnd = text.rfind('\n');
        // With wholeLines, "ab\ncd" gives lineEnd 2 and open 5-2-1 = 2, so "cd" is carried and
        // "ab\n" goes out. A line longer than 64 KB is not held back, apart from its UTF-8 tail.
        const size_t open = lineEnd == std::string::npos ? text.size() : text.size() - lineEnd - 1;
        if (open <= kMostHeldBack)
            keep = std::max(keep, open);
    }
    carry.assign(text, text.size() - keep, keep);
    text.resize(text.size() - keep);
    // Secrets are redacted before control characters are escaped, so redaction matches the text as
    // it was printed.
    return text::EscapeControlCharactersUtf8(text::RedactSecrets(text));
}

SafeStandardStreams::SafeStandardStreams()
{
    // Both streams are flushed first, so whatever the originals still buffer reaches the
    // descriptors ahead of any filtered output.
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedOut = stdout;
    m_savedErr = stderr;
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    // On a terminal, stdout is line-buffered. Otherwise it is fully buffered and holds back whole
    // lines.
    m_out = Wrap(STDOUT_FILENO, terminal ? _IOLBF : _IOFBF, !terminal);
    m_err = Wrap(STDERR_FILENO, _IONBF, false);
    // glibc's stdout and stderr are ordinary variables.
    if (m_out)
        stdout = m_out;
    if (m_err)
        stderr = m_err;
}

SafeStandardStreams::~SafeStandardStreams()
{
    // The original is put back before the wrapper closes, so stdout never names a closed stream.
    if (m_out) {
        stdout = m_savedOut;
        std::fclose(m_out);
    }
    if (m_err) {
        stderr = m_savedErr;
        std::fclose(m_err);
    }
}

std::FILE* SafeStandardStreams::Wrap(int fd, int buffering, bool wholeLines)
{
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        auto* sink = static_cast<Sink*>(cookie);
        WriteAll(sink->fd, SafeOutputPiece(std::string_view(data, size), sink->carry, sink->wholeLines));
        // The whole piece is reported as taken, even if WriteAll stopped early.
        return static_cast<ssize_t>(size);
    };
    functions.close = [](void* cookie) -> int {
        auto* sink = static_cast<Sink*>(cookie);
        // What was held back for a piece that never came goes out now, passed through the same filter.
        std::string rest = std::move(sink->carry);
        sink->carry.clear();
        WriteAll(sink->fd, text::EscapeControlCharactersUtf8(text::RedactSecrets(rest)));
        delete sink;
        return 0;
    };
    auto* sink = new Sink{fd, wholeLines, {}};
    std::FILE* stream = fopencookie(sink, "w", functions);
    // If fopencookie fails, the sink is freed here and nullptr is returned, and the constructor
    // leaves that standard stream as it was.
    if (!stream) {
        delete sink;
        return nullptr;
    }
    std::setvbuf(stream, nullptr, buffering, 0);
    return stream;
}

} // namespace kc::app
