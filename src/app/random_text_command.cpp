// The random-text command: groups of random digits and letters, or of random Chinese characters.
#include "app/command_line.h"
#include "app/commands.h"

#include "text/literal.h"
#include "text/number_text.h"
#include "tools/random_text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kRandomTextSummary = "write groups of random digits and letters, or of Chinese characters";

const char* const kRandomTextDescription
    = "Writes groups of random characters, one group a line, UTF-8: alnum makes digits and letters, hanzi\n"
      "Chinese characters.\n";

const char* const kRandomTextFooter
    = "The output stops short of 16 MB: a larger request gives the groups that fit. Each bound that cut in\n"
      "is named on standard error.\n\n"
      "Exit status: 0 done (bounded or not), 1 when the output could not be written, 2 for unusable input.\n";

// A whole number, optionally signed; beyond the range of int it holds at the nearest bound.
bool ParseCount(const std::string& text, int& value)
{
    // A sign counts only when digits follow it. "+12" starts at 1 and passes; "-" alone starts at
    // 0 and fails on its first character; "" fails because i equals the size.
    size_t i = (text.size() > 1 && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // The text is known here to be an optional sign followed only by digits.
    value = text::LeadingInt(text);
    return true;
}

// --min, --max and --groups, which both kinds take.
void CountOptions(CommandLine& line, tools::RandomTextRequest& request)
{
    // Builds a parser bound to one request field by reference, so the request must outlive the
    // command line that calls it.
    const auto count = [](int& target) {
        return [&target](const std::string& value) -> std::string {
            return ParseCount(value, target) ? "" : "'" + value + "' is not a whole number";
        };
    };
    line.Value("--min", "N", ValueKind::kNumber, count(request.low),
        "each group holds from --min to --max characters (default 3 and 5; the two in either order, below 0 "
        "counting as 0); a group of fewer than 1 character holds 8; a group holds at most 1000");
    line.Value("--max", "N", ValueKind::kNumber, count(request.high), "see --min");
    line.Value("--groups", "N", ValueKind::kNumber, count(request.groups),
        "the number of groups (default 100; 0 or less: none)");
}

void Define(CommandLine& line, tools::RandomTextRequest& request)
{
    line.Usage("alnum|hanzi [OPTIONS]");
    line.OperationNeeded("give alnum or hanzi first (try --help)");
    line.Description(kRandomTextDescription);
    line.Footer(kRandomTextFooter);
    // Each operation gets its own option set with the same description and footer, and both call
    // CountOptions to take --min, --max and --groups.
    CommandLine& alnum = line.Operation("alnum", "digits and letters");
    alnum.Usage("[--digits] [--lower] [--upper] [--full-width] [--min N] [--max N] [--groups N]");
    alnum.Description(kRandomTextDescription);
    alnum.Footer(kRandomTextFooter);
    alnum.Flag("--digits", request.digits, "digits");
    alnum.Flag("--lower", request.lower, "lower-case letters");
    alnum.Flag(
        "--upper", request.upper, "upper-case letters (the kinds go together; with none of them, upper-case letters)");
    alnum.Flag("--full-width", request.fullWidth, "the characters in their full-width forms (０-９, Ａ-Ｚ, ａ-ｚ)");
    CountOptions(alnum, request);
    CommandLine& hanzi = line.Operation("hanzi", "Chinese characters");
    hanzi.Usage("[--table 0|1|2] [--traditional] [--min N] [--max N] [--groups N]");
    hanzi.Description(kRandomTextDescription);
    hanzi.Footer(kRandomTextFooter);
    // Number accepts only values from 0 to 2 before storing the table.
    hanzi.Number(
        "--table", "T", 0, 2, [&request](long n) { request.table = static_cast<int>(n); },
        "characters from table 0 (the 498 most frequent characters, the default), 1 (the 2500 frequently used "
        "characters of the 1988 list) or 2 (its 1000 less frequent ones)");
    hanzi.Flag("--traditional", request.traditional, "the characters in traditional form");
    CountOptions(hanzi, request);
}

void Describe(CommandLine& line)
{
    Define(line, line.Hold<tools::RandomTextRequest>());
}

int GenerateCommand(const std::vector<std::string>& args)
{
    CommandLine line("random-text", kRandomTextSummary);
    tools::RandomTextRequest request;
    // All three character kinds start off, so only the flags given turn kinds on.
    request.digits = request.lower = request.upper = false;
    Define(line, request);
    if (const auto status = line.Parse(args))
        return *status;
    request.kind
        = line.ChosenOperation()->Name() == "hanzi" ? tools::RandomTextKind::kHanzi : tools::RandomTextKind::kAlnum;
    const tools::RandomText result = tools::GenerateRandomText(request);
    std::string out;
    out.reserve(result.text.size() + 1);
    // Every carriage return is dropped from the UTF-8 text, so groups end in bare newlines.
    for (char c : text::ToUtf8(result.text))
        if (c != '\r')
            out += c;
    // A single final newline is added only when there is text, so zero groups write nothing at
    // all.
    if (!out.empty())
        out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Success rests on the flush: a write failure of the buffered output surfaces here.
    const bool written = std::fflush(stdout) == 0;
    if (result.shortened)
        std::fprintf(stderr,
            "kestrune-courier random-text: a group holds at most %d characters; larger counts "
            "were taken as %d\n",
            tools::kMostGroupChars, tools::kMostGroupChars);
    if (result.full)
        std::fprintf(stderr,
            "kestrune-courier random-text: stopped after %d of %d groups: the output reached "
            "its limit of %zu MB\n",
            result.groups, request.groups, tools::kMostRandomTextBytes >> 20);
    // The bound notices on standard error do not change the status; only a failed flush gives 1.
    return written ? 0 : 1;
}

} // namespace

// Registers the command's name, its summary, its runner and its help builder.
extern const Command kRandomTextCommand = {"random-text", kRandomTextSummary, GenerateCommand, Describe};

} // namespace kc::app
