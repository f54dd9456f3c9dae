// The run directory's lock: one run at a time, the one refused told who runs, and nothing left by a killed one.
#include "platform/run_lock.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace kc::platform {
namespace {

// The first lock is taken with one label, and a second call on the same folder, even from this
// same process, is refused with a problem naming the folder, this process's pid and the first
// holder's label.
TEST(RunLock, ASecondRunIsRefusedWithTheHolderNamed)
{
    test::TempDir dir;
    std::string problem;
    auto first = LockRunDirectory(dir.Path(), "kestrune-courier run", problem);
    ASSERT_TRUE(first) << problem;
    EXPECT_TRUE(problem.empty());

    EXPECT_FALSE(LockRunDirectory(dir.Path(), "Kestrune Courier window", problem));
    EXPECT_NE(problem.find("运行目录“" + dir.Path().string() + "”正被另一个进程使用"), std::string::npos) << problem;
    EXPECT_NE(problem.find("（进程 " + std::to_string(::getpid()) + "，kestrune-courier run，自 "), std::string::npos)
        << problem;
    // The refusal must be a single line, with no newline anywhere in it.
    EXPECT_EQ(problem.find('\n'), std::string::npos);

    // Destroying the returned handle releases the lock, after which the same folder can be locked
    // again.
    first.reset();
    EXPECT_TRUE(LockRunDirectory(dir.Path(), "Kestrune Courier window", problem)) << problem;
}

TEST(RunLock, AKilledHolderLeavesNothingInTheWay)
{
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock, reports over the pipe whether it got it and then waits in pause
    // until it is killed; the parent blocks on the read, so it tries the lock only once the child
    // holds it.
    if (child == 0) {
        std::string problem;
        auto lock = LockRunDirectory(dir.Path(), "kestrune-courier run", problem);
        const char byte = lock ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    std::string problem;
    EXPECT_FALSE(LockRunDirectory(dir.Path(), "test", problem));
    EXPECT_NE(problem.find("进程 " + std::to_string(child)), std::string::npos) << problem;

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The lock file is still there, with the dead holder's words in it: no obstacle.
    EXPECT_TRUE(std::filesystem::exists(RunLockPath(dir.Path())));
    EXPECT_TRUE(LockRunDirectory(dir.Path(), "test", problem)) << problem;
}

TEST(RunLock, AFolderThatCannotHoldTheLockIsNamed)
{
    test::TempDir dir;
    std::string problem;
    // A folder that does not exist cannot hold the lock file, and the problem says so.
    EXPECT_FALSE(LockRunDirectory(dir.File("missing"), "test", problem));
    EXPECT_NE(problem.find("cannot open the run lock"), std::string::npos) << problem;
}

} // namespace
} // namespace kc::platform
