// The command reference in docs/commands.md against the program's own --help: every command and operation has
// its section there, and each section lists exactly the options the command declares.
#include "support/courier_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using Options = std::set<std::string>;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The names listed under a heading of a --help ("Commands:", "Operations:"), one per indented line.
std::vector<std::string> Listed(const std::string& help, const std::string& heading)
{
    std::vector<std::string> names;
    bool inside = false;
    static const std::regex entry(R"(^  ([a-z][a-z0-9-]*)\s)");
    for (const std::string& line : Lines(help)) {
        std::smatch match;
        if (line == heading)
            inside = true;
        else if (inside && std::regex_search(line, match, entry))
            names.push_back(match[1]);
        else if (inside && !line.starts_with("   "))
            inside = false;
    }
    return names;
}

// The options a --help declares: the lines that begin with two spaces and an option (the wrapped parts of a
// description are indented further).
Options OptionsOfHelp(const std::string& help)
{
    Options options;
    static const std::regex option(R"(^  (--[a-z0-9-]+))");
    for (const std::string& line : Lines(help)) {
        std::smatch match;
        if (std::regex_search(line, match, option) && match[1] != "--help")
            options.insert(match[1]);
    }
    return options;
}

// The reference's sections ("### `kestrune-courier run`") and the options each lists ("- `--sites N`: …").
std::map<std::string, Options> SectionsOfReference(const std::string& text)
{
    std::map<std::string, Options> sections;
    static const std::regex heading(R"(^### `kestrune-courier ([a-z -]+)`$)");
    static const std::regex option(R"(^- `(--[a-z0-9-]+))");
    Options* current = nullptr;
    for (const std::string& line : Lines(text)) {
        std::smatch match;
        if (std::regex_search(line, match, heading))
            current = &sections[match[1]];
        else if (line.starts_with("#"))
            current = nullptr;
        else if (current && std::regex_search(line, match, option))
            current->insert(match[1]);
    }
    return sections;
}

std::string Help(const std::vector<std::string>& args)
{
    std::vector<std::string> withHelp = args;
    withHelp.push_back("--help");
    const kc::test::CourierResult result = kc::test::RunCourier(withHelp);
    return result.out + result.err;
}

TEST(CommandReference, ListsEveryCommandWithTheOptionsOfItsHelp)
{
    std::map<std::string, Options> fromHelp;
    const std::vector<std::string> commands = Listed(Help({}), "Commands:");
    ASSERT_GE(commands.size(), 10u);
    for (const std::string& command : commands) {
        const std::string help = Help({command});
        const std::vector<std::string> operations = Listed(help, "Operations:");
        if (operations.empty())
            fromHelp[command] = OptionsOfHelp(help);
        for (const std::string& operation : operations)
            fromHelp[command + " " + operation] = OptionsOfHelp(Help({command, operation}));
    }
    ASSERT_TRUE(fromHelp.contains("batch delete-articles"));
    ASSERT_TRUE(fromHelp.at("run").contains("--dry-run"));

    const std::map<std::string, Options> reference
        = SectionsOfReference(kc::test::ReadFileBytes(KC_DOCS_DIR "/commands.md"));
    for (const auto& [name, options] : fromHelp) {
        ASSERT_TRUE(reference.contains(name)) << "docs/commands.md has no section for " << name;
        for (const std::string& option : options)
            EXPECT_TRUE(reference.at(name).contains(option)) << name << ": " << option << " is not in the reference";
        for (const std::string& option : reference.at(name))
            EXPECT_TRUE(options.contains(option)) << name << ": the reference lists " << option << ", --help not";
    }
    for (const auto& [name, options] : reference)
        EXPECT_TRUE(fromHelp.contains(name)) << "docs/commands.md has a section for " << name << ", no such command";
}

} // namespace
