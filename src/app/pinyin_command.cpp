// The pinyin command: Chinese text to Hanyu Pinyin, UTF-8 in and out.
#include "app/commands.h"

#include "text/literal.h"
#include "tools/pinyin.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kPinyinHelp
    = "Usage: kestrune-courier pinyin [--case first|each|upper|lower] [--initials]\n"
      "                               [--letters-only [--keep-spaces] [--keep-newlines]] [TEXT|-]\n\n"
      "Writes TEXT (or standard input, when TEXT is - or missing) with each Chinese character of GB2312\n"
      "replaced by its pinyin, without tones (u with diaeresis as v): 中国abc人 gives zhong guo abc ren.\n"
      "A space stands between readings and between a reading and a neighbouring character without one;\n"
      "other characters are kept as they are, and lines stay lines. Input and output are UTF-8.\n\n"
      "Options:\n"
      "  --case MODE      first: only the first reading of the text capitalised (Zhong guo abc ren)\n"
      "                   each: every reading capitalised (Zhong Guo abc Ren)\n"
      "                   upper: every reading in capitals (ZHONG GUO abc REN)\n"
      "                   lower: as read (the default)\n"
      "  --initials       only the first letter of each reading (z g abc r)\n"
      "  --letters-only   then remove everything that is not a letter a-z or A-Z\n"
      "  --keep-spaces    with --letters-only: keep the spaces\n"
      "  --keep-newlines  with --letters-only: keep the line breaks\n"
      "  --help           show this help\n\n"
      "Line breaks come out as LF. A TEXT given as an argument is followed by a line break; text from\n"
      "standard input ends as it ended.\n\n"
      "Exit status: 0 done, 1 when the output could not be written, 2 for unusable input (bad option,\n"
      "input that is not UTF-8).\n";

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
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}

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

int ConvertCommand(const std::vector<std::string>& args)
{
    int caseMode = tools::kPinyinLower;
    bool initials = false;
    bool lettersOnly = false;
    bool keepSpaces = false;
    bool keepNewlines = false;
    std::optional<std::string> textArgument;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kPinyinHelp, stdout);
            return 0;
        }
        if (arg == "--case") {
            if (i + 1 >= args.size())
                return Fail("--case needs first, each, upper or lower (try --help)");
            const std::string& mode = args[++i];
            if (mode == "first")
                caseMode = tools::kPinyinFirstCapital;
            else if (mode == "each")
                caseMode = tools::kPinyinEachCapital;
            else if (mode == "upper")
                caseMode = tools::kPinyinUpper;
            else if (mode == "lower")
                caseMode = tools::kPinyinLower;
            else
                return Fail("--case needs first, each, upper or lower, not '" + mode + "'");
        } else if (arg == "--initials") {
            initials = true;
        } else if (arg == "--letters-only") {
            lettersOnly = true;
        } else if (arg == "--keep-spaces") {
            keepSpaces = true;
        } else if (arg == "--keep-newlines") {
            keepNewlines = true;
        } else if (arg == "--") {
            if (i + 2 != args.size() || textArgument)
                return Fail("give one text after -- (try --help)");
            textArgument = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option '" + arg + "' (try --help)");
        } else if (textArgument) {
            return Fail("give the text as one argument (quote it), or on standard input");
        } else {
            textArgument = arg;
        }
    }
    if ((keepSpaces || keepNewlines) && !lettersOnly)
        return Fail("--keep-spaces and --keep-newlines go with --letters-only");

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
    if (!IsUtf8(input))
        return Fail(fromInput ? "standard input is not UTF-8 text" : "the text is not UTF-8");

    std::string result = tools::ToPinyin(text::FromUtf8(input), caseMode, initials, " ");
    if (lettersOnly)
        result = tools::KeepLettersOnly(result, keepSpaces, keepNewlines);
    std::string out = text::ToUtf8(result);
    // The converter ends lines with CR LF; a shell wants LF.
    std::string lines;
    lines.reserve(out.size() + 1);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')
            continue;
        lines += out[i];
    }
    if (!fromInput)
        lines += '\n';
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

extern const Command kPinyinCommand = {"pinyin", "convert Chinese text to pinyin (UTF-8 in and out)", ConvertCommand};

} // namespace kc::app
