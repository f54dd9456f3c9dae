// Generators of the completion scripts and the manual page: each walks the command table, declares every
// command's options on a CommandLine of its own and writes what the shell or man needs of them.
#include "app/command_docs.h"

#include "app/command_line.h"
#include "app/commands.h"

#include <memory>
#include <sstream>
#include <vector>

namespace kc::app {
namespace {

// A command (or an operation of one) with its declarations.
struct Described {
    // The command name, and for an operation a space and the operation name. Fish splits the key
    // at that first space.
    std::string key; // "run", "batch create-categories"
    // Not owned: it points at a line held in Table::lines or at an operation reached from one, so
    // it is used only while its Table lives.
    const CommandLine* line;
};

struct Table {
    // Held by unique_ptr, so the addresses kept in leaves stay valid when the vector grows and
    // moves its elements.
    std::vector<std::unique_ptr<CommandLine>> lines;
    std::vector<Described> leaves; // what takes options: commands without operations, and operations
};

Table Describe()
{
    // Builds a fresh CommandLine for each command, in the order Commands() gives. A command
    // without describe still gets a line, with no options.
    Table table;
    for (const Command& command : Commands()) {
        auto line = std::make_unique<CommandLine>(command.name, command.summary);
        if (command.describe)
            command.describe(*line);
        // A command with operations is not a leaf itself. Its operations are the leaves, each
        // keyed "command operation".
        if (line->Operations().empty()) {
            table.leaves.push_back({command.name, line.get()});
        } else {
            for (const CommandLine* operation : line->Operations())
                table.leaves.push_back({std::string(command.name) + " " + operation->Name(), operation});
        }
        // Moved in after its raw pointer was taken; moving the unique_ptr does not move the object
        // it owns.
        table.lines.push_back(std::move(line));
    }
    return table;
}

std::vector<const OptionSpec*> Visible(const CommandLine& line, bool positionals)
{
    std::vector<const OptionSpec*> out;
    for (const OptionSpec& spec : line.Options()) {
        // positionals true keeps specs without names, and false keeps the named options; hidden
        // specs are left out either way.
        if (!spec.hidden && spec.names.empty() == positionals)
            out.push_back(&spec);
    }
    return out;
}

std::string Join(const std::vector<std::string>& words, const char* between = " ")
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : between) + word;
    return out;
}

// The first sentence of a help text, short enough for a completion menu.
std::string Short(const std::string& help)
{
    // Cuts at the first ';' or newline. With neither, find_first_of gives npos and substr keeps
    // the whole text.
    std::string text = help.substr(0, help.find_first_of(";\n"));
    // An aside in parentheses goes, unless it is part of the first words ("baidu (segmentation), iflytek …"
    // is a list, and "baidu" alone would name one of its values as if it were all).
    if (const size_t aside = text.find('('); aside != std::string::npos && aside >= 16)
        text.erase(aside);
    // Removes the space or comma left in front of a cut aside.
    while (!text.empty() && (text.back() == ' ' || text.back() == ','))
        text.pop_back();
    // Over 70 bytes, 67 are kept and "..." is added, so the result is at most 70 bytes.
    if (text.size() > 70) {
        text = text.substr(0, 67);
        // Never half a UTF-8 character.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
            text.pop_back();
        text += "...";
    }
    return text;
}

// text in single quotes for a POSIX shell or fish.
std::string Quoted(const std::string& text)
{
    // For a POSIX shell, it's becomes 'it'\''s': the quote closes the word, an escaped quote
    // follows, and the word reopens.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string FishQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// ---- bash ----

std::string BashAction(const OptionSpec& spec)
{
    // Choices give a word list unless the value is a folder or a path. A folder's choices are
    // offered beside directory names, and a path ignores its choices in favour of file names.
    if (!spec.choices.empty() && spec.kind != ValueKind::kFolder && spec.kind != ValueKind::kPath)
        return "COMPREPLY=($(compgen -W " + Quoted(Join(spec.choices)) + " -- \"$cur\"))";
    switch (spec.kind) {
    case ValueKind::kFolder:
        if (!spec.choices.empty())
            return "COMPREPLY=($(compgen -W " + Quoted(Join(spec.choices)) + " -- \"$cur\") $(compgen -d -- \"$cur\"))";
        return "COMPREPLY=($(compgen -d -- \"$cur\"))";
    case ValueKind::kFile:
    case ValueKind::kPath:
        return "COMPREPLY=($(compgen -f -- \"$cur\"))";
    // An empty COMPREPLY offers nothing for other kinds of value.
    default:
        return "COMPREPLY=()";
    }
}

std::string Bash(const Table& table)
{
    std::vector<std::string> commands;
    for (const Command& command : Commands())
        commands.push_back(command.name);
    std::ostringstream out;
    // The generated function first completes the command word and the folder after a leading
    // --home. A first case then widens key to "command operation" for commands with operations,
    // and a second case handles each leaf.
    out << "# bash completion for kestrune-courier; made from the program's own option declarations.\n"
           "_kestrune_courier()\n{\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
           "    local first=2 key=\"${COMP_WORDS[1]}\" options=\"\"\n"
           "    if [ \"$COMP_CWORD\" -le 1 ]; then\n"
           "        COMPREPLY=($(compgen -W "
        << Quoted(Join(commands) + " --help --version --home") << " -- \"$cur\"))\n"
        << "        return\n    fi\n"
           "    if [ \"${COMP_WORDS[1]}\" = --home ]; then\n"
           "        [ \"$COMP_CWORD\" -eq 2 ] && COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "        return\n    fi\n"
           "    case \"$key\" in\n";
    for (const auto& line : table.lines) {
        if (line->Operations().empty())
            continue;
        std::vector<std::string> names;
        for (const CommandLine* operation : line->Operations())
            names.push_back(operation->Name());
        // For a command with operations, the second word completes to its operation names. Once
        // that word is typed, key gains it so that it matches an operation's leaf below.
        out << "    " << line->Name() << ")\n"
            << "        if [ \"$COMP_CWORD\" -eq 2 ]; then\n"
            << "            COMPREPLY=($(compgen -W " << Quoted(Join(names) + " --help") << " -- \"$cur\"))\n"
            << "            return\n        fi\n"
            << "        key=\"$key ${COMP_WORDS[2]}\"\n        first=3\n        ;;\n";
    }
    out << "    esac\n    case \"$key\" in\n";
    for (const Described& leaf : table.leaves) {
        std::vector<std::string> names{"--help"};
        // Leaf keys are quoted because operation keys hold a space, which would otherwise end the
        // case pattern.
        out << "    " << Quoted(leaf.key) << ")\n        case \"$prev\" in\n";
        for (const OptionSpec* spec : Visible(*leaf.line, false)) {
            for (const std::string& name : spec->names)
                names.push_back(name);
            // Flags take no value, so only their names are collected. An option with a value also
            // gets a branch that completes the word after it.
            if (spec->kind == ValueKind::kNone)
                continue;
            out << "        " << Join(spec->names, "|") << ")\n            " << BashAction(*spec)
                << "\n            return\n            ;;\n";
        }
        // options is set inside the case but used after it, when the word is neither an option's
        // value nor a positional.
        out << "        esac\n        options=" << Quoted(Join(names)) << "\n";
        const std::vector<const OptionSpec*> positionals = Visible(*leaf.line, true);
        // A word not starting with '-' completes as the first positional, or to nothing when the
        // leaf has none. Only a word starting with '-' falls through to the option names.
        out << "        if [[ \"$cur\" != -* ]]; then\n            "
            << (positionals.empty() ? std::string("COMPREPLY=()") : BashAction(*positionals.front()))
            << "\n            return\n        fi\n        ;;\n";
    }
    // A key that matches no leaf completes nothing.
    out << "    *)\n        return\n        ;;\n    esac\n"
           "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _kestrune_courier kestrune-courier\n";
    return out.str();
}

// ---- zsh ----

std::string ZshDescription(const std::string& help)
{
    std::string out;
    for (char c : Short(help)) {
        // Descriptions sit in [...] inside a single-quoted _arguments word. Brackets, colons and
        // backslashes get a backslash, and a quote closes and reopens the word.
        if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += '\\';
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out;
}

std::string ZshAction(const OptionSpec& spec)
{
    // Choices become a zsh list such as (a b). Unlike in bash, a path's choices are listed here
    // too; only a folder ignores its choices.
    if (!spec.choices.empty() && spec.kind != ValueKind::kFolder)
        return "(" + Join(spec.choices) + ")";
    switch (spec.kind) {
    case ValueKind::kFolder:
        return "_files -/";
    case ValueKind::kFile:
    case ValueKind::kPath:
        return "_files";
    default:
        // A single space as the action offers no matches but still marks that a value is expected.
        return " ";
    }
}

std::string ZshValueName(const OptionSpec& spec)
{
    std::string out;
    for (char c : spec.valueName)
        out += c == ':' ? '-' : c;
    return out.empty() ? "value" : out;
}

void ZshArguments(std::ostringstream& out, const CommandLine& line, const std::string& indent)
{
    // -S stops option completion after a lone "--" word.
    out << indent << "_arguments -S \\\n";
    out << indent << "    '--help[show this help]' \\\n";
    for (const OptionSpec* spec : Visible(line, false)) {
        for (const std::string& name : spec->names) {
            // Each name gets its own spec, and the leading * lets the option appear more than
            // once. Example: '*--out[where to write]:DIR:_files -/'.
            out << indent << "    '*" << name << "[" << ZshDescription(spec->help) << "]";
            if (spec->kind != ValueKind::kNone)
                out << ":" << ZshValueName(*spec) << ":" << ZshAction(*spec);
            out << "' \\\n";
        }
    }
    for (const OptionSpec* spec : Visible(line, true))
        out << indent << "    '*:" << ZshValueName(*spec) << ":" << ZshAction(*spec) << "' \\\n";
    out << indent << "    && return 0\n";
}

std::string Zsh(const Table& table)
{
    std::ostringstream out;
    out << "#compdef kestrune-courier\n"
           "# zsh completion for kestrune-courier; made from the program's own option declarations.\n"
           "_kestrune_courier() {\n"
           "  local -a commands operations\n"
           "  commands=(\n";
    for (const Command& command : Commands())
        out << "    '" << command.name << ":" << ZshDescription(command.summary) << "'\n";
    // After shift and the decrement, the command's own words start at words[1], so an operation is
    // again word 2 and _arguments sees only what follows the command.
    out << "  )\n"
           "  if (( CURRENT == 2 )); then\n"
           "    _describe 'command' commands\n"
           "    return\n"
           "  fi\n"
           "  local command=$words[2]\n"
           "  shift words\n"
           "  (( CURRENT-- ))\n"
           "  case $command in\n";
    for (const auto& line : table.lines) {
        out << "  " << line->Name() << ")\n";
        if (line->Operations().empty()) {
            ZshArguments(out, *line, "    ");
        } else {
            out << "    operations=(\n";
            for (const CommandLine* operation : line->Operations())
                out << "      '" << operation->Name() << ":" << ZshDescription(operation->Summary()) << "'\n";
            // The same shift again, so the operation's _arguments sees only the words after the
            // operation.
            out << "    )\n"
                   "    if (( CURRENT == 2 )); then\n"
                   "      _describe 'operation' operations\n"
                   "      return\n"
                   "    fi\n"
                   "    local operation=$words[2]\n"
                   "    shift words\n"
                   "    (( CURRENT-- ))\n"
                   "    case $operation in\n";
            for (const CommandLine* operation : line->Operations()) {
                out << "    " << operation->Name() << ")\n";
                ZshArguments(out, *operation, "      ");
                out << "      ;;\n";
            }
            out << "    esac\n";
        }
        out << "    ;;\n";
    }
    out << "  esac\n"
           "}\n"
           "_kestrune_courier \"$@\"\n";
    return out.str();
}

// ---- fish ----

std::string Fish(const Table& table)
{
    std::ostringstream out;
    out << "# fish completion for kestrune-courier; made from the program's own option declarations.\n"
           "complete -c kestrune-courier -f\n";
    std::vector<std::string> commands;
    for (const Command& command : Commands())
        commands.push_back(command.name);
    for (const Command& command : Commands())
        out << "complete -c kestrune-courier -n __fish_use_subcommand -a " << command.name << " -d "
            << FishQuoted(Short(command.summary)) << "\n";
    out << "complete -c kestrune-courier -n __fish_use_subcommand -l version -d 'show the version'\n";
    for (const auto& line : table.lines) {
        std::vector<std::string> names;
        for (const CommandLine* operation : line->Operations())
            names.push_back(operation->Name());
        // An operation name is offered after its command only until one of that command's
        // operations has been typed.
        for (const CommandLine* operation : line->Operations())
            out << "complete -c kestrune-courier -n "
                << FishQuoted("__fish_seen_subcommand_from " + line->Name() + "; and not __fish_seen_subcommand_from "
                       + Join(names))
                << " -a " << operation->Name() << " -d " << FishQuoted(Short(operation->Summary())) << "\n";
    }
    for (const Described& leaf : table.leaves) {
        // A leaf applies after its command word, and for an operation also after the operation
        // word. Both words come from splitting the key at its first space.
        const size_t space = leaf.key.find(' ');
        std::string condition = "__fish_seen_subcommand_from " + leaf.key.substr(0, space);
        if (space != std::string::npos)
            condition += "; and __fish_seen_subcommand_from " + leaf.key.substr(space + 1);
        const std::string prefix = "complete -c kestrune-courier -n " + FishQuoted(condition);
        out << prefix << " -l help -d 'show this help'\n";
        for (const OptionSpec* spec : Visible(*leaf.line, false)) {
            for (const std::string& name : spec->names) {
                // -l wants the name without dashes: --out becomes out, and a one-dash name loses
                // its single dash but is still declared with -l.
                out << prefix << " -l " << name.substr(name.starts_with("--") ? 2 : 1);
                // -r requires a value, and -F brings file names back for it; -x requires a value
                // and offers no files.
                if (spec->kind == ValueKind::kFolder)
                    out << " -r -a '(__fish_complete_directories)'";
                else if (spec->kind == ValueKind::kFile || spec->kind == ValueKind::kPath)
                    out << " -r -F";
                else if (!spec->choices.empty())
                    out << " -x -a " << FishQuoted(Join(spec->choices));
                else if (spec->kind != ValueKind::kNone)
                    out << " -x"; // a value, but no file name
                out << " -d " << FishQuoted(Short(spec->help)) << "\n";
            }
        }
        for (const OptionSpec* spec : Visible(*leaf.line, true)) {
            // Positionals add directory or file completion and nothing for other kinds. A folder's
            // or path's choices are added as words beside them.
            if (spec->kind == ValueKind::kFolder)
                out << prefix << " -a '(__fish_complete_directories)'";
            else if (spec->kind == ValueKind::kFile || spec->kind == ValueKind::kPath)
                out << prefix << " -F";
            else
                continue;
            if (!spec->choices.empty())
                out << "\n" << prefix << " -a " << FishQuoted(Join(spec->choices));
            out << "\n";
        }
    }
    return out.str();
}

// ---- the manual page ----

// text for roff: backslashes and hyphens escaped, no line starting with a control character.
std::string Roff(const std::string& text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // A line starting with '.' or ''' would be read as a roff request; \& in front makes it
        // text.
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c == '|')
            out += "|\\:"; // a place the line may break: long lists of fields are one word otherwise
        else
            out += c;
        // Tracks each newline, so the guard covers every line of a multi-line help text.
        lineStart = c == '\n';
    }
    return out;
}

// Paragraphs (separated by blank lines) as roff, each line of the text its own line (roff fills them).
std::string RoffParagraphs(const std::string& text)
{
    std::string out;
    std::istringstream lines(text);
    std::string line;
    bool open = false;
    while (std::getline(lines, line)) {
        // Leading spaces are stripped. A blank or all-space line closes the paragraph, and the
        // next text line opens a new one with .PP.
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) {
            open = false;
            continue;
        }
        if (!open)
            out += ".PP\n";
        open = true;
        out += Roff(line.substr(start)) + "\n";
    }
    return out;
}

void RoffOptions(std::ostringstream& out, const CommandLine& line)
{
    std::vector<std::string> groups;
    for (const OptionSpec& spec : line.Options()) {
        // Groups keep the order in which they first appear among the options.
        if (std::find(groups.begin(), groups.end(), spec.group) == groups.end())
            groups.push_back(spec.group);
    }
    for (const std::string& group : groups) {
        // Options without a group go under "Options"; a group's text is shortened the same way as
        // a menu entry.
        out << ".SS " << Roff(group.empty() ? std::string("Options") : Short(group)) << "\n";
        for (const OptionSpec& spec : line.Options()) {
            // Hidden options and positionals (specs without names) are left out.
            if (spec.group != group || spec.hidden || spec.names.empty())
                continue;
            out << ".TP\n";
            for (size_t i = 0; i < spec.names.size(); ++i)
                out << (i ? ", " : "") << "\\fB" << Roff(spec.names[i]) << "\\fR";
            if (!spec.valueName.empty())
                out << " \\fI" << Roff(spec.valueName) << (spec.several ? "\\fR..." : "\\fR");
            out << "\n" << Roff(spec.help) << "\n";
        }
    }
}

} // namespace

std::string CompletionScript(const std::string& shell)
{
    // The table is built afresh for each call; a shell name other than the three gives empty text.
    const Table table = Describe();
    if (shell == "bash")
        return Bash(table);
    if (shell == "zsh")
        return Zsh(table);
    if (shell == "fish")
        return Fish(table);
    return {};
}

std::string ManualPage(const std::string& version)
{
    const Table table = Describe();
    std::ostringstream out;
    // The .TH date field is left empty, and the version goes into the footer field.
    out << ".\\\" The manual page of kestrune-courier, made from the program's own option declarations.\n"
        << ".TH KESTRUNE\\-COURIER 1 \"\" \"kestrune\\-courier " << Roff(version)
        << "\" \"User Commands\"\n"
        // Left-aligned, not hyphenated: lines of Chinese without spaces cannot be stretched to both margins.
        << ".ad l\n.nh\n"
        << ".SH NAME\nkestrune\\-courier \\- publishes articles to many EcShop shops at once\n"
        << ".SH SYNOPSIS\n.B kestrune\\-courier\n[\\fB\\-\\-home\\fR \\fIDIR\\fR]\n.br\n"
        << ".B kestrune\\-courier\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n"
        << ".SH DESCRIPTION\n"
        << RoffParagraphs(
               "Without a command it opens the main window (with --home DIR on that run directory); each command "
               "below works without a display. Every command answers --help, takes its options in any order "
               "(-- ends them), and says what is wrong with its input in one line on standard error, with exit "
               "status 2.\n\n"
               "The run directory holds the settings, logs and records. It is --home DIR when given, else "
               "$KESTRUNE_HOME when set, else for an installed program $XDG_DATA_HOME/kestrune-courier "
               "(~/.local/share/kestrune-courier, created at the first start), else the folder of the "
               "executable.")
        << ".SH COMMANDS\n";
    for (const Command& command : Commands())
        out << ".TP\n.B " << Roff(command.name) << "\n" << Roff(command.summary) << "\n";
    for (const auto& line : table.lines) {
        out << ".SH \"COMMAND " << Roff(line->Name()) << "\"\n";
        out << ".B kestrune\\-courier " << Roff(line->Name()) << "\n" << Roff(line->UsageText()) << "\n";
        out << RoffParagraphs(line->DescriptionText());
        if (line->Operations().empty()) {
            RoffOptions(out, *line);
        } else {
            for (const CommandLine* operation : line->Operations()) {
                out << ".SS \"" << Roff(line->Name() + " " + operation->Name()) << "\"\n";
                out << ".B kestrune\\-courier " << Roff(line->Name() + " " + operation->Name()) << "\n"
                    << Roff(operation->UsageText()) << "\n";
                // When an operation shares its command's description, its summary is printed
                // instead, so the same paragraphs do not appear twice.
                out << RoffParagraphs(operation->DescriptionText() == line->DescriptionText()
                        ? operation->Summary()
                        : operation->DescriptionText());
                // An operation lists its visible named options in one indented block, without the
                // group headings that RoffOptions gives commands without operations.
                out << ".PP\nOptions:\n.RS\n";
                for (const OptionSpec* spec : Visible(*operation, false)) {
                    out << ".TP\n";
                    for (size_t i = 0; i < spec->names.size(); ++i)
                        out << (i ? ", " : "") << "\\fB" << Roff(spec->names[i]) << "\\fR";
                    if (!spec->valueName.empty())
                        out << " \\fI" << Roff(spec->valueName) << (spec->several ? "\\fR..." : "\\fR");
                    out << "\n" << Roff(spec->help) << "\n";
                }
                out << ".RE\n";
            }
        }
        // The footer follows the options of the command and of all its operations.
        out << RoffParagraphs(line->FooterText());
    }
    out << ".SH ENVIRONMENT\n.TP\n.B KESTRUNE_HOME\nthe run directory, when no \\-\\-home is given\n"
        << ".SH FILES\n.TP\n.I ~/.local/share/kestrune\\-courier/\nthe run directory of an installed program\n"
        << ".TP\n.I /usr/lib/systemd/user/kestrune\\-courier\\-schedule.service\n"
        << "the schedule command as a systemd user service: \\fBsystemctl \\-\\-user enable \\-\\-now "
           "kestrune\\-courier\\-schedule\\fR\n";
    return out.str();
}

} // namespace kc::app
