// The random-text command: groups of random digits and letters, or of random Chinese characters.
#include "app/commands.h"

#include "text/literal.h"
#include "text/number_text.h"
#include "tools/random_text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kRandomTextHelp
    = "Usage: kestrune-courier random-text alnum [--digits] [--lower] [--upper] [--full-width] [COUNTS]\n"
      "       kestrune-courier random-text hanzi [--table 0|1|2] [--traditional] [COUNTS]\n"
      "COUNTS: [--min N] [--max N] [--groups N]\n\n"
      "Writes groups of random characters, one group a line, UTF-8: alnum makes digits and letters, hanzi\n"
      "Chinese characters.\n\n"
      "Options:\n"
      "  --min N, --max N  each group holds from N to N characters (default 3 and 5; the two in either\n"
      "                    order, below 0 counting as 0). A group of fewer than 1 character holds 8; a\n"
      "                    group holds at most 1000.\n"
      "  --groups N        the number of groups (default 100; 0 or less: none)\n"
      "  --digits, --lower, --upper\n"
      "                    the kinds of alnum characters: digits, lower-case and upper-case letters (any\n"
      "                    together); with none of them, upper-case letters\n"
      "  --full-width      alnum characters in their full-width forms (０-９, Ａ-Ｚ, ａ-ｚ)\n"
      "  --table T         hanzi from table 0 (the 498 most frequent characters, the default), 1 (the 2500\n"
      "                    frequently used characters of the 1988 list) or 2 (its 1000 less frequent ones)\n"
      "  --traditional     hanzi in traditional form\n"
      "  --help            show this help\n\n"
      "The output stops short of 16 MB: a larger request gives the groups that fit. Each bound that cut in\n"
      "is named on standard error.\n\n"
      "Exit status: 0 done (bounded or not), 1 when the output could not be written, 2 for unusable input.\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier random-text: %s\n", message.c_str());
    return 2;
}

// A whole number, optionally signed; beyond the range of int it holds at the nearest bound.
bool ParseCount(const std::string& text, int& value)
{
    size_t i = (text.size() > 1 && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    value = text::LeadingInt(text);
    return true;
}

int GenerateCommand(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kRandomTextHelp, stdout);
            return 0;
        }
    }
    if (args.empty() || (args[0] != "alnum" && args[0] != "hanzi"))
        return Fail("give alnum or hanzi first (try --help)");
    tools::RandomTextRequest request;
    request.kind = args[0] == "hanzi" ? tools::RandomTextKind::kHanzi : tools::RandomTextKind::kAlnum;
    const bool alnum = request.kind == tools::RandomTextKind::kAlnum;
    request.digits = request.lower = request.upper = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (alnum && (arg == "--digits" || arg == "--lower" || arg == "--upper")) {
            (arg == "--digits" ? request.digits : arg == "--lower" ? request.lower : request.upper) = true;
        } else if (alnum && arg == "--full-width") {
            request.fullWidth = true;
        } else if (!alnum && arg == "--traditional") {
            request.traditional = true;
        } else if ((!alnum && arg == "--table") || arg == "--min" || arg == "--max" || arg == "--groups") {
            if (i + 1 >= args.size())
                return Fail(arg + " needs a value (try --help)");
            const std::string& value = args[++i];
            int number = 0;
            if (!ParseCount(value, number))
                return Fail(arg + " needs a whole number, not '" + value + "'");
            if (arg == "--table") {
                if (number < 0 || number > 2)
                    return Fail("--table needs 0, 1 or 2, not '" + value + "'");
                request.table = number;
            } else {
                (arg == "--min" ? request.low : arg == "--max" ? request.high : request.groups) = number;
            }
        } else {
            return Fail("unknown option '" + arg + "' for " + args[0] + " (try --help)");
        }
    }
    const tools::RandomText result = tools::GenerateRandomText(request);
    std::string out;
    out.reserve(result.text.size() + 1);
    for (char c : text::ToUtf8(result.text))
        if (c != '\r')
            out += c;
    if (!out.empty())
        out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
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
    return written ? 0 : 1;
}

} // namespace

extern const Command kRandomTextCommand
    = {"random-text", "write groups of random digits and letters, or of Chinese characters", GenerateCommand};

} // namespace kc::app
