// Standard output and standard error of the commands that show outside text: whatever a command prints passes
// one filter before it reaches a terminal, a pipe or a file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kc::app {

// A piece of UTF-8 output as it may be shown: the secrets the program knows hidden (text/redaction.h) and control
// characters escaped as "\u001b" (text/control_chars.h), which inside a JSON string is the same character, so a
// JSON document stays valid. carry holds what a previous piece left unfinished (a character cut in two, a CR
// whose LF may follow; with wholeLines the line not ended yet, up to 64 KB, so that a secret is never cut in two
// by the stream's buffer) and receives what this one leaves.
std::string SafeOutputPiece(std::string_view piece, std::string& carry, bool wholeLines = false);

// While it lives, stdout and stderr are streams that pass SafeOutputPiece and write to the descriptors the
// originals wrote to (buffered as the originals were: standard error unbuffered, standard output by lines on a
// terminal); the originals come back when it goes, with what was held back written out.
class SafeStandardStreams {
public:
    SafeStandardStreams();
    ~SafeStandardStreams();
    SafeStandardStreams(const SafeStandardStreams&) = delete;
    SafeStandardStreams& operator=(const SafeStandardStreams&) = delete;

private:
    struct Sink;
    std::FILE* Wrap(int fd, int buffering, bool wholeLines);

    std::FILE* m_savedOut = nullptr;
    std::FILE* m_savedErr = nullptr;
    std::FILE* m_out = nullptr;
    std::FILE* m_err = nullptr;
};

} // namespace kc::app
