// Groups of random digits and letters, or of random Chinese characters from one of three tables.
#pragma once

#include <cstddef>
#include <functional>
#include <random>
#include <string>

namespace kc::tools {

// A group never holds more characters than this; a larger count is taken as this many.
inline constexpr int kMostGroupChars = 1000;
// A generated text stops short of this many bytes: the groups that fit are kept.
inline constexpr size_t kMostRandomTextBytes = size_t{16} << 20;

// The engine of the calling thread, seeded once from the clock and the system's random source, so that two
// generators started in quick succession never repeat each other.
std::mt19937& RandomTextEngine();

// n digits and letters (fewer than 1 means 8, more than kMostGroupChars means that many) of the allowed kinds:
// all three, any two, or one; with none, upper-case letters. With fullWidth every one is written in its
// full-width form (two bytes, A3 hex then the ASCII code plus 80 hex).
std::string RandomAlnum(std::mt19937& random, int n, bool fullWidth, bool digits, bool lower, bool upper);
std::string RandomAlnum(int n, bool fullWidth, bool digits, bool lower, bool upper);

// n Chinese characters (the same count rules) drawn evenly from table (see HanziTable), each a whole
// two-byte character; with traditional the group is mapped to traditional characters.
std::string RandomHanzi(std::mt19937& random, int n, int table, bool traditional);
std::string RandomHanzi(int n, int table, bool traditional);

enum class RandomTextKind { kAlnum, kHanzi };

// What to generate: groups of low to high characters (the bounds in either order, below 0 counting as 0).
struct RandomTextRequest {
    RandomTextKind kind = RandomTextKind::kAlnum;
    int low = 3;
    int high = 5;
    int groups = 100; // 0 or less: none
    bool fullWidth = false;
    bool digits = true;
    bool lower = true;
    bool upper = false;
    int table = 0;
    bool traditional = false;
};

struct RandomText {
    std::string text; // the groups, separated by CR LF, no line break before the first or after the last
    int groups = 0; // how many were made
    bool shortened = false; // a count above kMostGroupChars was taken as kMostGroupChars
    bool full = false; // generation ended before the text would have passed kMostRandomTextBytes
    bool stopped = false; // stopRequested ended it
};

// Makes a request's groups a slice at a time, so that a window can show them as they come and stay responsive
// between slices; the text made is handed out, not kept. random defaults to RandomTextEngine() (of the thread
// that makes the maker; a maker is used on one thread).
class RandomTextMaker {
public:
    explicit RandomTextMaker(const RandomTextRequest& request, std::mt19937* random = nullptr);

    // Makes up to maxGroups more groups, ending early once the slice holds maxBytes: the slice's groups joined
    // by CR LF (no line break before its first or after its last). Empty when nothing is left.
    std::string MakeMore(int maxGroups, size_t maxBytes);
    // All groups made, or the text reached kMostRandomTextBytes.
    bool Done() const;
    // The counts so far; text stays empty (the slices are the text).
    const RandomText& Progress() const { return m_result; }

private:
    RandomTextRequest m_request;
    std::mt19937& m_random;
    RandomText m_result;
    size_t m_bytes = 0; // the whole text's length so far, separators included
};

// Makes the request's groups one after another, letting window events run between them, and ends early after
// the group during which stopRequested became true. random defaults to RandomTextEngine().
RandomText GenerateRandomText(
    const RandomTextRequest& request, const std::function<bool()>& stopRequested = {}, std::mt19937* random = nullptr);

} // namespace kc::tools
