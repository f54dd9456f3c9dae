// The user guide quotes the program's own texts (buttons, messages, log lines) as inline code: every such
// quote that holds Chinese must be found in the sources, piece by piece between the "…" that stand for what
// changes, so that a renamed button or a reworded message cannot leave the guide telling something else.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kEllipsis = "\xE2\x80\xA6"; // …

// The inline code spans of a Markdown text, outside fenced blocks (which hold example output and commands).
std::vector<std::string> InlineCode(const std::string& markdown)
{
    std::vector<std::string> spans;
    std::istringstream in(markdown);
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("```") != std::string::npos) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        for (size_t open = line.find('`'); open != std::string::npos;) {
            const size_t close = line.find('`', open + 1);
            if (close == std::string::npos)
                break;
            spans.push_back(line.substr(open + 1, close - open - 1));
            open = line.find('`', close + 1);
        }
    }
    return spans;
}

bool HoldsNonAscii(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

std::vector<std::string> Pieces(const std::string& quote)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= quote.size()) {
        const size_t end = std::min(quote.find(kEllipsis, start), quote.size());
        std::string piece = quote.substr(start, end - start);
        piece.erase(0, piece.find_first_not_of(' '));
        piece.erase(piece.find_last_not_of(' ') + 1);
        if (!piece.empty())
            pieces.push_back(piece);
        start = end + kEllipsis.size();
    }
    return pieces;
}

TEST(GuideQuotes, EveryQuotedTextOfTheProgramIsInItsSources)
{
    std::string sources;
    for (const auto& entry : fs::recursive_directory_iterator(KC_SRC_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
            sources += kc::test::ReadFileBytes(entry.path());
    }
    ASSERT_NE(sources.find("开始站群更新"), std::string::npos);

    size_t quotes = 0;
    for (const auto& entry : fs::directory_iterator(KC_DOCS_DIR)) {
        if (entry.path().extension() != ".md")
            continue;
        for (const std::string& quote : InlineCode(kc::test::ReadFileBytes(entry.path()))) {
            // A command line the reader types is the reader's text, not the program's.
            if (!HoldsNonAscii(quote) || quote.starts_with("kestrune-courier "))
                continue;
            ++quotes;
            for (const std::string& piece : Pieces(quote))
                EXPECT_NE(sources.find(piece), std::string::npos) << entry.path().filename().string() << ": `" << quote
                                                                  << "`: \"" << piece << "\" is no text of the program";
        }
    }
    EXPECT_GT(quotes, 100u) << "the guide quotes the program";
}

} // namespace
