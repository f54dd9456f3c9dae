// The command table: each command lives in its own file and is listed here.
#include "app/commands.h"

#include <array>

namespace kc::app {

// Defined in the commands' own files.
extern const Command kDemoShopCommand;
extern const Command kRunCommand;
extern const Command kDemoCommand;
extern const Command kCategoriesCommand;
extern const Command kBatchCommand;
extern const Command kScheduleCommand;
extern const Command kRewriteCommand;
extern const Command kCaptchaCommand;
extern const Command kPinyinCommand;
extern const Command kRandomTextCommand;
extern const Command kHistoryCommand;
extern const Command kPushCommand;

std::span<const Command> Commands()
{
    static const std::array<Command, 12> kCommands
        = {kDemoCommand, kRunCommand, kHistoryCommand, kPushCommand, kCategoriesCommand, kBatchCommand, kRewriteCommand,
            kScheduleCommand, kCaptchaCommand, kPinyinCommand, kRandomTextCommand, kDemoShopCommand};
    return kCommands;
}

} // namespace kc::app
