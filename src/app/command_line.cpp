// The commands' option parser: declarations kept for the help and the generators, the parse done by CLI11,
// its errors turned into the one form "kestrune-courier COMMAND: --option: what is wrong".
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace kc::app {
namespace {

// The column limit for wrapped help text, and Wrap's default width. Help passes std::string::npos
// instead for the usage line, so that line is never broken.
constexpr size_t kHelpWidth = 100;
// AppendOptions pads a label plus at least two spaces out to this column. A label of 24 characters
// gets 2 spaces, since 24 + 2 is not over 26. A label of 25 characters puts its help on the next
// line, indented to this column.
constexpr size_t kNameColumn = 26; // where an option's help starts
// What the parser gives an option of several values that got none.
const char* const kNoValue = "\x01no value";

// Splits "-q,--quiet" into {"-q", "--quiet"} as given, with no trimming. "a,,b" keeps an empty
// middle piece, and empty input gives an empty vector because getline reads nothing.
std::vector<std::string> SplitNames(const std::string& names)
{
    std::vector<std::string> out;
    std::stringstream stream(names);
    std::string name;
    while (std::getline(stream, name, ','))
        out.push_back(name);
    return out;
}

// The long name errors name the option by.
std::string ErrorName(const std::vector<std::string>& names)
{
    // The first name starting with "--" wins, so {"-q", "--quiet"} gives "--quiet". Without a long
    // name the first name is used, and with no names the result is empty.
    for (const std::string& name : names) {
        if (name.starts_with("--"))
            return name;
    }
    return names.empty() ? std::string() : names.front();
}

// text broken into lines of at most width - indent characters, every line but the first indented (the first
// starts where the caller is). Explicit line breaks stay.
std::string Wrap(const std::string& text, size_t indent, size_t firstColumn, size_t width = kHelpWidth)
{
    std::string out;
    // column is the display width already on the current output line. Starting it at firstColumn
    // accounts for a label the caller has already written on that line.
    size_t column = firstColumn;
    std::stringstream lines(text);
    std::string line;
    bool firstLine = true;
    // Each input line is wrapped on its own, so an explicit newline always restarts at indent. A
    // trailing newline adds no empty line, because getline stops after the last line.
    while (std::getline(lines, line)) {
        if (!firstLine) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        }
        firstLine = false;
        // Leading blanks of a line are kept: they indent a continuation on purpose.
        size_t at = 0;
        while (at < line.size() && line[at] == ' ')
            ++at;
        out += line.substr(0, at);
        // The kept leading blanks count towards the column, so the words after them wrap at the
        // same limit.
        column += at;
        bool firstWord = true;
        // Words are split on any whitespace, so runs of blanks inside a line collapse to one
        // space.
        std::stringstream words(line.substr(at));
        std::string word;
        while (words >> word) {
            // Characters, not bytes: UTF-8 continuation bytes take no column.
            size_t wordWidth = 0;
            // Only bytes that do not match 10xxxxxx are counted. A three-byte UTF-8 character
            // therefore counts as one column.
            for (unsigned char c : word)
                wordWidth += (c & 0xC0) != 0x80 ? 1 : 0;
            // The first word of a line never causes a break, so a word longer than the width stays
            // whole and overflows. With width 100, column 95 and a 5-character word, 95 + 1 + 5 =
            // 101 is over 100, so the word starts a new indented line.
            if (!firstWord && column + 1 + wordWidth > width) {
                out += "\n" + std::string(indent, ' ');
                column = indent;
            } else if (!firstWord) {
                out += ' ';
                ++column;
            }
            out += word;
            column += wordWidth;
            firstWord = false;
        }
    }
    return out;
}

std::string OptionLabel(const OptionSpec& spec)
{
    // All names are joined by ", ", then the value name is added, with "..." for an option of
    // several values. For example: "-q, --quiet" or "--sites N...".
    std::string label;
    for (const std::string& name : spec.names)
        label += (label.empty() ? "" : ", ") + name;
    if (!spec.valueName.empty())
        label += " " + spec.valueName + (spec.several ? "..." : "");
    return label;
}

void AppendOptions(std::string& out, const std::vector<const OptionSpec*>& specs)
{
    for (const OptionSpec* spec : specs) {
        const std::string label = "  " + OptionLabel(*spec);
        out += label;
        // label.size() counts bytes, and the 2 is the least gap allowed between the label and the
        // help.
        if (label.size() + 2 > kNameColumn) {
            out += "\n" + std::string(kNameColumn, ' ');
        } else {
            out += std::string(kNameColumn - label.size(), ' ');
        }
        // The indent and the first column are both kNameColumn, so continuation lines of the help
        // start under its first word.
        out += Wrap(spec->help, kNameColumn, kNameColumn) + "\n";
    }
}

// The one line of a parse error, in the form every command shares.
std::string Describe(const CLI::ParseError& error)
{
    const std::string what = error.what();
    // The text before the first colon is treated as the option's name. name is empty when the
    // message has no colon.
    const size_t colon = what.find(':');
    const std::string name = colon == std::string::npos ? std::string() : what.substr(0, colon);
    // For a name beginning with "-", a message containing "flag override" or "At Most" is reworded
    // as a value given to an option that takes none. Any other argument mismatch is reported as a
    // missing value.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && name.starts_with("-")) {
        if (what.find("flag override") != std::string::npos || what.find("At Most") != std::string::npos)
            return name + ": takes no value (try --help)";
        return name + ": needs a value (try --help)";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        // "--flag: too many inputs for a flag", or "Could not convert: --flag = value".
        const std::string prefix = "Could not convert: ";
        // From "Could not convert: --flag = value", the text between the prefix and " =" gives
        // "--flag". Otherwise the name before the first colon is used.
        const std::string flag
            = what.starts_with(prefix) ? what.substr(prefix.size(), what.find(" =") - prefix.size()) : name;
        if (flag.starts_with("-"))
            return flag + ": takes no value (try --help)";
    }
    // Every other error, including the ValidationError thrown by the take functions, is shown
    // exactly as CLI11 worded it.
    return what;
}

} // namespace

std::string WholeNumberProblem(const std::string& text, long low, long high)
{
    char* end = nullptr;
    // errno is cleared first, so an ERANGE left over from an earlier call is not read as this
    // number overflowing.
    errno = 0;
    // Empty text never reaches strtol. end stays null, but the next condition stops at
    // text.empty() before reading *end.
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    // This rejects trailing characters ("12a") and leading whitespace (" 12"), which strtol would
    // otherwise skip. A leading sign is still accepted, so "-3" passes this check.
    if (text.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(text.front())))
        return "'" + text + "' is not a number";
    // On overflow strtol sets ERANGE, which is reported as out of range. With low 1 and high 10,
    // "11" gives "'11' is out of range 1 to 10".
    if (errno == ERANGE || value < low || value > high)
        return "'" + text + "' is out of range " + std::to_string(low) + " to " + std::to_string(high);
    // An empty result means the text is a whole number within the bounds.
    return {};
}

// The top command owns its CLI::App. m_app's constructor reads m_name and m_summary, which works
// because those members are declared, and so initialised, before m_ownApp.
CommandLine::CommandLine(std::string command, std::string summary)
    : m_name(std::move(command))
    , m_summary(std::move(summary))
    , m_ownApp(std::make_unique<CLI::App>(m_summary, m_name))
    , m_app(m_ownApp.get())
{
    // Unknown arguments are kept in remaining() rather than thrown. Parse then reports them
    // itself, in the shared one-line form.
    m_app->allow_extras(true);
}

// Used only by Operation. app is a subcommand owned by the parent's CLI::App, so m_ownApp stays
// empty here.
CommandLine::CommandLine(std::string command, std::string summary, CommandLine* parent, CLI::App* app)
    : m_name(std::move(command))
    , m_summary(std::move(summary))
    , m_parent(parent)
    , m_app(app)
{
    m_app->allow_extras(true);
}

CommandLine::~CommandLine() = default;

std::string CommandLine::FullName() const
{
    // The name is built recursively. An operation "create-categories" under "batch" gives
    // "kestrune-courier batch create-categories".
    return (m_parent ? m_parent->FullName() : std::string("kestrune-courier")) + " " + m_name;
}

OptionSpec& CommandLine::Declare(
    const std::string& names, std::string valueName, ValueKind kind, const std::string& help)
{
    OptionSpec spec;
    spec.names = SplitNames(names);
    spec.valueName = std::move(valueName);
    spec.kind = kind;
    spec.help = help;
    // The heading is taken from the current m_group, so Group must be called before the options it
    // should head.
    spec.group = m_group;
    m_specs.push_back(std::move(spec));
    // The reference points into m_specs and is valid only until the next declaration, which may
    // reallocate. Callers use it before declaring anything else.
    return m_specs.back();
}

void CommandLine::Flag(const std::string& names, std::function<void()> set, const std::string& help)
{
    Declare(names, {}, ValueKind::kNone, help);
    // trigger_on_parse runs set as each flag is met, so effects follow command-line order, and a
    // flag given twice runs set twice.
    m_app->add_flag_callback(names, std::move(set), help)->trigger_on_parse();
}

void CommandLine::Flag(const std::string& names, bool& target, const std::string& help)
{
    // target is captured by reference and must outlive the parse.
    Flag(
        names, [&target] { target = true; }, help);
}

void CommandLine::Value(const std::string& names, const std::string& valueName, ValueKind kind,
    std::function<std::string(const std::string&)> take, const std::string& help)
{
    const OptionSpec& spec = Declare(names, valueName, kind, help);
    // The name is worked out once, so every error from this option names its long form.
    const std::string name = ErrorName(spec.names);
    m_app
        ->add_option_function<std::string>(
            names,
            [name, take = std::move(take)](const std::string& value) {
                // A non-empty problem becomes a ValidationError. Parse catches it as a ParseError
                // and prints it through Describe with status 2.
                if (std::string problem = take(value); !problem.empty())
                    throw CLI::ValidationError(name, problem);
            },
            help)
        ->trigger_on_parse();
}

void CommandLine::Values(const std::string& names, const std::string& valueName, ValueKind kind,
    std::function<std::string(const std::string&)> take, const std::string& help)
{
    OptionSpec& spec = Declare(names, valueName, kind, help);
    // several adds "..." to the option's label in the help.
    spec.several = true;
    const std::string name = ErrorName(spec.names);
    m_app
        ->add_option_function<std::vector<std::string>>(
            names,
            [name, valueName, take = std::move(take)](const std::vector<std::string>& values) {
                // Either no values, or only the kNoValue default the option gets when given bare,
                // means it got none.
                if (values.empty() || (values.size() == 1 && values.front() == kNoValue))
                    throw CLI::ValidationError(name, "needs at least one " + valueName + " (try --help)");
                // Values are taken one by one. The first one with a problem ends the parse, and
                // the values before it have already been taken.
                for (const std::string& value : values) {
                    if (std::string problem = take(value); !problem.empty())
                        throw CLI::ValidationError(name, problem);
                }
            },
            help)
        // Values are taken up to the next option; none at all is said in the option's own words, not taken
        // from the option after it.
        ->expected(0, CLI::detail::expected_max_vector_size)
        ->default_str(kNoValue)
        ->allow_extra_args(true)
        ->trigger_on_parse();
}

void CommandLine::Number(const std::string& names, const std::string& valueName, long low, long high,
    std::function<void(long)> set, const std::string& help)
{
    Value(
        names, valueName, ValueKind::kNumber,
        [low, high, set = std::move(set)](const std::string& text) {
            // The text is checked before set is called.
            std::string problem = WholeNumberProblem(text, low, high);
            if (problem.empty())
                set(std::strtol(text.c_str(), nullptr, 10));
            return problem;
        },
        help);
}

void CommandLine::Choice(const std::string& names, std::vector<std::string> choices,
    std::function<void(const std::string&)> set, const std::string& help)
{
    std::string valueName;
    for (const std::string& choice : choices)
        valueName += (valueName.empty() ? "" : "|") + choice;
    Value(
        names, valueName, ValueKind::kChoice,
        [choices, set = std::move(set)](const std::string& text) -> std::string {
            if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
                std::string list;
                for (size_t i = 0; i < choices.size(); ++i)
                    list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
                return "'" + text + "' is not " + list;
            }
            set(text);
            return {};
        },
        help);
    // back() is the spec that Value has just declared. The lambda above captured its own copy of
    // choices before they are moved here.
    m_specs.back().choices = std::move(choices);
}

void CommandLine::Text(const std::string& names, const std::string& valueName, ValueKind kind,
    std::optional<std::string>& target, const std::string& help, bool emptyAllowed)
{
    Value(
        names, valueName, kind,
        [&target, emptyAllowed, valueName](const std::string& text) -> std::string {
            if (text.empty() && !emptyAllowed)
                return "needs " + std::string(valueName == "DIR" ? "a directory" : "a value") + ", not an empty text";
            // target is a reference and must outlive the parse. An allowed empty text is stored
            // like any other.
            target = text;
            return {};
        },
        help);
}

void CommandLine::Positionals(
    const std::string& valueName, ValueKind kind, std::vector<std::string>& target, size_t max, const std::string& help)
{
    OptionSpec spec;
    spec.valueName = valueName;
    spec.kind = kind;
    spec.help = help;
    spec.group = m_group;
    // The spec is added without Declare because it has no names. Help skips specs without names,
    // so the positionals get no option line.
    m_specs.push_back(std::move(spec));
    // One target per command line: a second call replaces the first target and its limit.
    m_positionals = &target;
    m_maxPositionals = max;
    // CLI11 is given no upper limit. max is checked in Parse after the parse, so the error names
    // the first extra argument.
    m_app->add_option("arguments", target, help)->expected(0, CLI::detail::expected_max_vector_size);
}

void CommandLine::HideLast()
{
    // The spec is hidden only from the help and the generators; CLI11 still parses the option.
    // With nothing declared this does nothing.
    if (!m_specs.empty())
        m_specs.back().hidden = true;
}

CommandLine& CommandLine::Operation(const std::string& name, const std::string& summary)
{
    CLI::App* app = m_app->add_subcommand(name, summary);
    // new is used because the constructor is private and make_unique cannot reach it. The
    // unique_ptr keeps each operation at a fixed address, so returned references stay valid after
    // more operations are added.
    m_operations.push_back(std::unique_ptr<CommandLine>(new CommandLine(name, summary, this, app)));
    return *m_operations.back();
}

std::vector<const CommandLine*> CommandLine::Operations() const
{
    std::vector<const CommandLine*> out;
    for (const auto& operation : m_operations)
        out.push_back(operation.get());
    return out;
}

int CommandLine::Fail(const std::string& message) const
{
    const CommandLine* top = this;
    // Climbs to the top command, so even an operation's errors are prefixed "kestrune-courier
    // COMMAND".
    while (top->m_parent)
        top = top->m_parent;
    std::fprintf(stderr, "%s: %s\n", top->FullName().c_str(), message.c_str());
    return 2;
}

std::optional<int> CommandLine::Parse(const std::vector<std::string>& args)
{
    // --help anywhere before "--" shows the help, whatever else is given (of the operation named first).
    const auto end = std::find(args.begin(), args.end(), "--");
    // Only the first argument picks an operation. {"batch", "--help"} shows batch's help, while
    // {"--quiet", "batch", "-h"} shows this command's help.
    if (std::find_if(args.begin(), end, [](const std::string& arg) { return arg == "--help" || arg == "-h"; }) != end) {
        const CommandLine* shown = this;
        for (const auto& operation : m_operations) {
            if (!args.empty() && args.front() == operation->m_name)
                shown = operation.get();
        }
        std::fputs(shown->Help().c_str(), stdout);
        return 0;
    }
    // CLI11's vector overload of parse takes the arguments in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        m_app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(Help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& error) {
        // Every other parse error becomes one line through Describe, and the command exits with
        // status 2.
        return Fail(Describe(error));
    }
    const CommandLine* parsed = this;
    for (const auto& operation : m_operations) {
        // An operation that CLI11 parsed becomes m_chosen. ChosenOperation reads it after Parse.
        if (operation->m_app->parsed() > 0)
            parsed = m_chosen = operation.get();
    }
    // What no option took: an option this command does not have, or an argument too many.
    for (const CommandLine* line : {static_cast<const CommandLine*>(this), parsed}) {
        std::vector<std::string> left = line->m_app->remaining();
        // The parser keeps the "--" it met among what it did not take; after it nothing is an option.
        const auto mark = std::find(left.begin(), left.end(), "--");
        // Only a "--" at the front of the leftovers makes them plain arguments. Leftovers before a
        // later "--" are still checked as options.
        const bool afterMark = mark == left.begin();
        if (mark != left.end())
            left.erase(mark);
        if (left.empty())
            continue;
        const std::string& first = left.front();
        // A lone "-" has size 1 and so counts as an argument, not an option.
        if (!afterMark && first.size() > 1 && first.front() == '-')
            return Fail("unknown option '" + first + "' (try --help)");
        // A command with operations that got none reports its first leftover word as an unknown
        // operation.
        if (!m_operations.empty() && !m_chosen)
            return Fail("unknown operation '" + first + "' (try --help)");
        return Fail("unexpected argument '" + first + "' (try --help)");
    }
    if (!m_operations.empty() && !m_chosen && !m_operationNeeded.empty())
        return Fail(m_operationNeeded);
    if (!m_operations.empty() && !m_chosen) {
        // No operation is a usage error: the help goes where errors go.
        std::fputs(Help().c_str(), stderr);
        return 2;
    }
    // With max 1 and the arguments "a b", index 1 names "b" as the unexpected argument.
    if (parsed->m_positionals && parsed->m_positionals->size() > parsed->m_maxPositionals)
        return Fail("unexpected argument '" + (*parsed->m_positionals)[parsed->m_maxPositionals] + "' (try --help)");
    // Options that contradict each other are refused rather than the last one silently winning.
    for (const CommandLine* line : {static_cast<const CommandLine*>(this), parsed}) {
        for (const auto& [a, b] : line->m_excludes) {
            // count works on the names given to Excludes, so they must be names declared on that
            // command line.
            if (line->m_app->count(a) > 0 && line->m_app->count(b) > 0)
                return Fail(a + " and " + b + " cannot be given together");
        }
    }
    // nullopt means the command goes on, with its option callbacks already run.
    return std::nullopt;
}

std::string CommandLine::Help() const
{
    std::string out = "Usage: " + FullName() + " ";
    // The usage keeps its own line breaks: a bracket is never split.
    out += Wrap(m_usage, FullName().size() + 8, FullName().size() + 8, std::string::npos) + "\n";
    if (!m_description.empty())
        out += "\n" + m_description + (m_description.ends_with('\n') ? "" : "\n");
    if (!m_operations.empty()) {
        out += "\nOperations:\n";
        size_t width = 0;
        for (const auto& operation : m_operations)
            width = std::max(width, operation->m_name.size());
        for (const auto& operation : m_operations) {
            out += "  " + operation->m_name + std::string(width + 2 - operation->m_name.size(), ' ');
            out += Wrap(operation->m_summary, width + 4, width + 4) + "\n";
        }
        out += "\n'" + FullName() + " OPERATION --help' shows the options of an operation.\n";
    }
    // The groups in the order their first option was declared.
    std::vector<std::string> groups;
    for (const OptionSpec& spec : m_specs) {
        if (std::find(groups.begin(), groups.end(), spec.group) == groups.end())
            groups.push_back(spec.group);
    }
    // The unnamed group is always added, so --help is listed even on a command without options.
    if (std::find(groups.begin(), groups.end(), "") == groups.end())
        groups.push_back("");
    for (const std::string& group : groups) {
        std::vector<const OptionSpec*> specs;
        for (const OptionSpec& spec : m_specs) {
            // Hidden specs and the nameless positional spec are left out.
            if (spec.group == group && !spec.hidden && !spec.names.empty())
                specs.push_back(&spec);
        }
        OptionSpec help;
        help.names = {"--help"};
        help.help = "show this help";
        // --help is listed last under "Options". The local spec lives until the end of this
        // iteration, after AppendOptions has used it.
        if (group.empty())
            specs.push_back(&help);
        if (specs.empty())
            continue;
        out += "\n" + Wrap((group.empty() ? std::string("Options") : group) + ":", 0, 0) + "\n";
        AppendOptions(out, specs);
    }
    if (!m_footer.empty())
        out += "\n" + m_footer + (m_footer.ends_with('\n') ? "" : "\n");
    return out;
}

} // namespace kc::app
