// The one option parser of the headless commands: each command declares its options here, and the same
// declarations give the parse (CLI11 underneath), the errors in one form, the help, the manual page and the
// shell completions.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace kc::app {

// What an option's value is, for the help's value name and the shells' completion of it.
enum class ValueKind {
    kNone, // a flag
    kText,
    kNumber,
    kFile,
    kFolder,
    kPath, // a file or a folder
    kChoice,
};

// One declared option (or the positional arguments, whose names are empty).
struct OptionSpec {
    std::vector<std::string> names; // "--sites", in the order given; empty for the positional arguments
    std::string valueName; // "N", "DIR"; empty for a flag
    ValueKind kind = ValueKind::kNone;
    std::vector<std::string> choices; // for kChoice
    std::string help;
    std::string group; // the heading it is listed under; empty: "Options"
    bool several = false; // takes one or more values at once
    bool hidden = false; // parsed, but left out of the help and the completions
};

class CommandLine {
public:
    // command: the command's name ("run"); summary: its line in the program's list of commands.
    CommandLine(std::string command, std::string summary);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The words after "kestrune-courier COMMAND" in the usage line ("[--home DIR] [OPTIONS]"); more lines
    // each start under the first.
    void Usage(std::string synopsis) { m_usage = std::move(synopsis); }
    // The text before the options (paragraphs, lines already broken) and after them (exit status…).
    void Description(std::string text) { m_description = std::move(text); }
    void Footer(std::string text) { m_footer = std::move(text); }
    // The options declared from now on are listed under this heading (empty: "Options").
    void Group(std::string heading) { m_group = std::move(heading); }

    // A flag: set runs each time it is given, in the order of the command line.
    void Flag(const std::string& names, std::function<void()> set, const std::string& help);
    void Flag(const std::string& names, bool& target, const std::string& help);
    // An option with a value: take reads it and returns what is wrong with it ("'x' is not a number"), or
    // empty text. Given again, it is taken again (the last one wins where one value is kept).
    void Value(const std::string& names, const std::string& valueName, ValueKind kind,
        std::function<std::string(const std::string&)> take, const std::string& help);
    // An option taking one or more values at once (up to the next option; "-" is a value).
    void Values(const std::string& names, const std::string& valueName, ValueKind kind,
        std::function<std::string(const std::string&)> take, const std::string& help);
    // A whole number from low to high.
    void Number(const std::string& names, const std::string& valueName, long low, long high,
        std::function<void(long)> set, const std::string& help);
    // One of the choices.
    void Choice(const std::string& names, std::vector<std::string> choices, std::function<void(const std::string&)> set,
        const std::string& help);
    // Text, kept as given; an empty one is refused unless emptyAllowed.
    void Text(const std::string& names, const std::string& valueName, ValueKind kind,
        std::optional<std::string>& target, const std::string& help, bool emptyAllowed = false);
    // The arguments that are no options (and all after "--"), at most max of them.
    void Positionals(const std::string& valueName, ValueKind kind, std::vector<std::string>& target, size_t max,
        const std::string& help);
    // The last declared option is parsed but not shown in the help or the completions.
    void HideLast();
    // Two options (declared on this command line) that say opposite things: given together, the parse ends with
    // the line "--a and --b cannot be given together" and status 2.
    void Excludes(std::string a, std::string b) { m_excludes.emplace_back(std::move(a), std::move(b)); }
    // The last declared option's description, to add to it (the choices of a positional argument).
    OptionSpec& OptionsBack() { return m_specs.back(); }

    // An operation of the command ("batch create-categories"), with options of its own; once one is declared,
    // the command needs one as its first argument.
    CommandLine& Operation(const std::string& name, const std::string& summary);
    // Without an operation the command says this line (else it prints its help on standard error).
    void OperationNeeded(std::string message) { m_operationNeeded = std::move(message); }

    // Parses args (those after the command's name). An exit status when they end the command: 0 after the help,
    // 2 after an error line on standard error; nothing when the command goes on.
    std::optional<int> Parse(const std::vector<std::string>& args);
    // The operation the arguments named (after Parse); null when none.
    const CommandLine* ChosenOperation() const { return m_chosen; }

    // "kestrune-courier COMMAND: message" on standard error; returns 2.
    int Fail(const std::string& message) const;
    // The help, in the layout every command shares.
    std::string Help() const;

    // What the help, the manual page and the completions are made from.
    const std::string& Name() const { return m_name; }
    const std::string& Summary() const { return m_summary; }
    const std::string& UsageText() const { return m_usage; }
    const std::string& DescriptionText() const { return m_description; }
    const std::string& FooterText() const { return m_footer; }
    const std::vector<OptionSpec>& Options() const { return m_specs; }
    std::vector<const CommandLine*> Operations() const;
    // The program's name and the command's, as errors and the usage line name it ("kestrune-courier run").
    std::string FullName() const;

    // Storage that lives as long as this command line: what the options of a description alone are bound to.
    template <class T> T& Hold()
    {
        auto held = std::make_shared<T>();
        m_held.push_back(held);
        return *held;
    }

private:
    CommandLine(std::string command, std::string summary, CommandLine* parent, CLI::App* app);
    OptionSpec& Declare(const std::string& names, std::string valueName, ValueKind kind, const std::string& help);

    std::string m_name;
    std::string m_summary;
    std::string m_usage;
    std::string m_description;
    std::string m_footer;
    std::string m_group;
    std::string m_operationNeeded;
    CommandLine* m_parent = nullptr;
    std::unique_ptr<CLI::App> m_ownApp; // the top command's; an operation's lives in its parent's
    CLI::App* m_app = nullptr;
    std::vector<OptionSpec> m_specs;
    std::vector<std::unique_ptr<CommandLine>> m_operations;
    const CommandLine* m_chosen = nullptr;
    std::vector<std::shared_ptr<void>> m_held;
    std::vector<std::string>* m_positionals = nullptr;
    std::vector<std::pair<std::string, std::string>> m_excludes;
    size_t m_maxPositionals = 0;
};

// What a text gives as a whole number from low to high: empty text, or what is wrong ("'x' is not a number").
std::string WholeNumberProblem(const std::string& text, long low, long high);

} // namespace kc::app
