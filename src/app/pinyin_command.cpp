// The pinyin command: Chinese text to Hanyu Pinyin, UTF-8 in and out.
#include "app/command_line.h"
#include "app/commands.h"

#include "text/literal.h"
#include "tools/pinyin.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kPinyinDescription
    = "Writes TEXT (or standard input, when TEXT is - or missing) with each Chinese character replaced by\n"
      "its pinyin, without tones (u with diaeresis as v): 中国abc人 gives zhong guo abc ren. A character with\n"
      "several readings reads as in the word it stands in (重庆 chong qing, 银行 yin hang); traditional\n"
      "characters read like their simplified forms (中國 zhong guo).\n"
      "A space stands between readings and between a reading and a neighbouring character without one;\n"
      "other characters are kept as they are, and lines stay lines. Input and output are UTF-8.\n\n"
      "Line breaks come out as LF. A TEXT given as an argument is followed by a line break; text from\n"
      "standard input ends as it ended.\n";

const char* const kPinyinFooter
    = "Exit status: 0 done, 1 when the output could not be written, 2 for unusable input (bad option,\n"
      "input that is not UTF-8).\n";

// Always returns 2. The only other failure status, 1 for output that could not be written, is
// returned directly at the end of ConvertCommand.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier pinyin: %s\n", message.c_str());
    return 2;
}

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t length = 0;
        // low and high bound the second byte only. They narrow for E0 (no overlong three-byte
        // forms), ED (no surrogates), F0 (no overlong four-byte forms) and F4 (nothing above
        // U+10FFFF). C0, C1 and F5 to FF reach the final else and fail.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length is checked before any continuation byte is read, so a lead byte cut off at
        // the end fails instead of reading past the input. Example: E4 B8 as the last two bytes
        // gives i + 3 > n. A complete E4 B8 AD passes both range checks and advances i by 3.
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}

// Reads until fread returns 0, then uses ferror to tell a read error from end of input. A failed
// read gives nullopt, while empty input gives an empty string and converts to empty output.
std::optional<std::string> ReadStandardInput()
{
    std::string bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.append(buffer, got);
    if (std::ferror(stdin))
        return std::nullopt;
    return bytes;
}

const char* const kPinyinSummary = "convert Chinese text to pinyin (UTF-8 in and out)";

struct Arguments {
    int caseMode = tools::kPinyinLower;
    bool initials = false;
    bool lettersOnly = false;
    bool keepSpaces = false;
    bool keepNewlines = false;
    bool firstReading = false;
    // A vector, so that more than one TEXT reaches ConvertCommand, which rejects it with its own
    // message asking for quoting.
    std::vector<std::string> texts;
};

void Define(CommandLine& line, Arguments& out)
{
    line.Usage("[--case first|each|upper|lower] [--initials] [--first-reading]\n"
               "[--letters-only [--keep-spaces] [--keep-newlines]] [TEXT|-]");
    line.Description(kPinyinDescription);
    line.Footer(kPinyinFooter);
    line.Choice(
        "--case", {"first", "each", "upper", "lower"},
        [&out](const std::string& mode) {
            out.caseMode = mode == "first" ? tools::kPinyinFirstCapital
                : mode == "each"           ? tools::kPinyinEachCapital
                : mode == "upper"          ? tools::kPinyinUpper
                                           : tools::kPinyinLower;
        },
        "first: only the first reading of the text capitalised (Zhong guo abc ren); each: every reading "
        "capitalised (Zhong Guo abc Ren); upper: every reading in capitals (ZHONG GUO abc REN); lower: as read "
        "(the default)");
    line.Flag("--initials", out.initials, "only the first letter of each reading (z g abc r)");
    line.Flag("--first-reading", out.firstReading,
        "every character by its own first reading, not by the word it stands in (重庆 zhong qing), as before");
    line.Flag("--letters-only", out.lettersOnly, "then remove everything that is not a letter a-z or A-Z");
    line.Flag("--keep-spaces", out.keepSpaces, "with --letters-only: keep the spaces");
    line.Flag("--keep-newlines", out.keepNewlines, "with --letters-only: keep the line breaks");
    line.Positionals("TEXT|-", ValueKind::kText, out.texts, 100, "the text; - or none: standard input");
}

void Describe(CommandLine& line)
{
    Define(line, line.Hold<Arguments>());
}

int ConvertCommand(const std::vector<std::string>& args)
{
    CommandLine line("pinyin", kPinyinSummary);
    Arguments arguments;
    Define(line, arguments);
    if (const auto status = line.Parse(args))
        return *status;
    if (arguments.texts.size() > 1)
        return Fail("give the text as one argument (quote it), or on standard input");
    const int caseMode = arguments.caseMode;
    const bool initials = arguments.initials;
    const bool lettersOnly = arguments.lettersOnly;
    const bool keepSpaces = arguments.keepSpaces;
    const bool keepNewlines = arguments.keepNewlines;
    std::optional<std::string> textArgument;
    if (!arguments.texts.empty())
        textArgument = arguments.texts.front();
    // Checked after parsing: the keep flags only change KeepLettersOnly, which runs only with
    // --letters-only.
    if ((keepSpaces || keepNewlines) && !lettersOnly)
        return Fail("--keep-spaces and --keep-newlines go with --letters-only");

    // A missing TEXT and a TEXT of "-" both read standard input. The same flag later decides the
    // trailing line break.
    const bool fromInput = !textArgument || *textArgument == "-";
    std::string input;
    if (fromInput) {
        std::optional<std::string> read = ReadStandardInput();
        if (!read)
            return Fail("standard input could not be read");
        input = std::move(*read);
    } else {
        input = *textArgument;
    }
    // Both sources are checked before conversion, so the converter only ever sees well-formed
    // UTF-8. Bad input is status 2 with a message naming its source.
    if (!IsUtf8(input))
        return Fail(fromInput ? "standard input is not UTF-8 text" : "the text is not UTF-8");

    std::string result = tools::ToPinyin(text::FromUtf8(input), caseMode, initials, " ",
        arguments.firstReading ? tools::PinyinRule::kFirstReading : tools::PinyinRule::kByPhrase);
    if (lettersOnly)
        result = tools::KeepLettersOnly(result, keepSpaces, keepNewlines);
    std::string out = text::ToUtf8(result);
    // The converter ends lines with CR LF; a shell wants LF.
    std::string lines;
    lines.reserve(out.size() + 1);
    // Only a CR directly followed by LF is dropped, and a lone CR stays. Example: "a\r\nb" becomes
    // "a\nb", while "a\rb" is unchanged.
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')
            continue;
        lines += out[i];
    }
    // Only a TEXT argument gets a trailing line break, as the description says. Input from
    // standard input keeps whatever ending it had.
    if (!fromInput)
        lines += '\n';
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    // The exit status depends on fflush alone: a nonzero result gives 1 and success gives 0.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

// main.cpp skips the escaping standard streams for the command named "pinyin", so the converted
// text is printed exactly as produced.
extern const Command kPinyinCommand = {"pinyin", kPinyinSummary, ConvertCommand, Describe};

} // namespace kc::app
