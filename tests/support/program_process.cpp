// posix_spawn with both output pipes read by poll, so a chatty program never blocks on a full pipe.
#include "support/program_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is given this process's own environment, so the program sees any variables the test
// has set.
extern char** environ;

namespace kc::test {

ProgramProcess::ProgramProcess(
    const std::string& program, const std::vector<std::string>& args, std::optional<std::string> input)
{
    int outPipe[2];
    int errPipe[2];
    int inPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0)
        return;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    // Only the input pipe is close-on-exec, so the child never inherits a copy of its write end
    // and its standard input can still reach end of file. dup2 onto descriptor 0 clears the flag
    // on that copy.
    if (input && pipe2(inPipe, O_CLOEXEC) != 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // When spawning fails, m_pid is -1, so Wait reads the pipes to their end and returns -1.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close, or read would never see end of file once the program
    // exits.
    close(outPipe[1]);
    close(errPipe[1]);
    m_out = outPipe[0];
    m_err = errPipe[0];
    if (input) {
        close(inPipe[0]);
        m_in = inPipe[1];
        m_input = std::move(*input);
        // The program may end without reading everything; a write to its closed pipe must not end the test.
        signal(SIGPIPE, SIG_IGN);
        // Non-blocking, so SendInput writes only what fits now and ReadUntil's POLLOUT sends the
        // rest. A program that fills its output before reading all input cannot deadlock the test.
        fcntl(m_in, F_SETFL, fcntl(m_in, F_GETFL) | O_NONBLOCK);
        SendInput();
    }
}

void ProgramProcess::SendInput()
{
    while (m_in >= 0 && m_inputSent < m_input.size()) {
        const ssize_t n = write(m_in, m_input.data() + m_inputSent, m_input.size() - m_inputSent);
        // EINTR retries. EAGAIN means the pipe is full, and m_in stays open for a later call. Any
        // other failure or a zero write closes the pipe with input unsent.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0)
            break;
        m_inputSent += static_cast<size_t>(n);
    }
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
}

ProgramProcess::~ProgramProcess()
{
    if (m_pid > 0 && !m_waited) {
        // Killing and then reaping, so no running program or zombie outlives the test.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
    if (m_in >= 0)
        close(m_in);
}

bool ProgramProcess::ReadUntil(const std::function<bool(const std::string&)>& until)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool outOpen = m_out >= 0;
    bool errOpen = m_err >= 0;
    while ((outOpen || errOpen) && !until(out)) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // poll skips negative descriptors, so ended pipes and an absent or closed input pipe are
        // not watched.
        pollfd fds[3] = {{outOpen ? m_out : -1, POLLIN, 0}, {errOpen ? m_err : -1, POLLIN, 0}, {m_in, POLLOUT, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) <= 0)
            continue;
        if (fds[2].revents)
            SendInput();
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // A hang-up with no data left reads 0, which marks that pipe as ended.
            if (n <= 0)
                (i == 0 ? outOpen : errOpen) = false;
            else
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
        }
    }
    return true;
}

int ProgramProcess::Wait()
{
    // A predicate that never holds reads until both pipes end, at most 20 s, before reaping.
    ReadUntil([](const std::string&) { return false; });
    if (m_pid <= 0)
        return -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_waited = true;
    // Example: exit(3) gives 3, and SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ProgramProcess::Signal(int signal)
{
    if (m_pid > 0)
        kill(m_pid, signal);
}

} // namespace kc::test
