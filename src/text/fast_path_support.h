// What the table-driven converters share: runs of ASCII, a result written through a small buffer, and the
// grain at which they let window events run.
#pragma once

#include "platform/event_pump.h"
#include "text/huge_pages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace kc::text {

// The end of the run of 7-bit bytes that starts at from, looked at up to limit: ASCII is the same bytes in
// every encoding here, so the converters copy or skip such runs whole, eight bytes at a look. Inline, since
// it sits in the converters' inner loops.
inline size_t AsciiRunEnd(const unsigned char* p, size_t from, size_t limit)
{
    size_t run = from;
    while (run + 8 <= limit) {
        uint64_t word;
        std::memcpy(&word, p + run, 8);
        if (word & 0x8080808080808080ull)
            break;
        run += 8;
    }
    while (run < limit && p[run] < 0x80)
        ++run;
    return run;
}

// Copies the run of 7-bit bytes that starts at p[i] as far as the input (n bytes) and the room before limit
// allow, moves i past it and gives the output position after it.
inline char* CopyAsciiRun(const unsigned char* p, size_t& i, size_t n, char* w, const char* limit)
{
    const size_t run = AsciiRunEnd(p, i + 1, std::min(n, i + static_cast<size_t>(limit - w)));
    std::memcpy(w, p + i, run - i);
    w += run - i;
    i = run;
    return w;
}

// A converter's result, written into a buffer on the stack that is appended to the result when nearly full:
// the result's memory is touched once, with no zero-filling of a worst-case-sized string. The loop writes at
// w while w < Limit(), at most kSlack bytes past it in one step, then calls Flush(w). Flush also lets window
// events run once per megabyte of input.
class ChunkedOutput {
public:
    static constexpr size_t kSize = 1 << 16;
    static constexpr size_t kSlack = 64;
    static constexpr size_t kPumpEvery = 1 << 20;

    // expected is what the result is likely to need; it grows past that when it must.
    explicit ChunkedOutput(size_t expected)
    {
        out_.reserve(expected);
        PreferHugePages(out_.data(), out_.capacity());
    }

    char* Start() { return chunk_; }
    const char* Limit() const { return chunk_ + kSize; }

    // Appends what was written up to w and gives the start of the emptied buffer; consumed is how much of the
    // input the converter has read so far.
    char* Flush(char* w, size_t consumed)
    {
        out_.append(chunk_, static_cast<size_t>(w - chunk_));
        if (consumed >= nextPump_) {
            platform::PumpEvents();
            nextPump_ = consumed + kPumpEvery;
        }
        return chunk_;
    }

    std::string Finish(char* w)
    {
        out_.append(chunk_, static_cast<size_t>(w - chunk_));
        return std::move(out_);
    }

private:
    std::string out_;
    size_t nextPump_ = kPumpEvery;
    char chunk_[kSize + kSlack];
};

} // namespace kc::text
