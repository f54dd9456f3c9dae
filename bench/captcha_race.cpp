// The captcha switch against another writer editing the same admin.php at the same time: counts the other
// writer's edits that are missing from the file at the end. Run by hand (bench/README.md), never by ctest:
//   kc_captcha_race [EDITS] [append|rename|both]
// append: the other writer opens the file, appends a line and closes it, as a script or a log would;
// rename: it reads the file, adds a line and saves a new file renamed over it, as most editors save.
#include "tools/captcha_switch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string EditLine(int n)
{
    return "// edit " + std::to_string(n) + "\r\n";
}

struct Outcome {
    int edits = 0;
    int lost = 0;
    int walks = 0;
    int leftAsChanged = 0; // walks that named the file as changed meanwhile (left with the other writer's version)
};

Outcome Race(const std::string& mode, int edits)
{
    const fs::path root = fs::temp_directory_path() / ("kc-captcha-race-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "site");
    const fs::path file = root / "site" / "admin.php";
    {
        std::ofstream out(file, std::ios::binary);
        out << "<?php\r\n$is_vertify = 1; // captcha\r\n";
    }
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause(0, 60);
        for (int n = 0; n < edits; ++n) {
            const std::string line = EditLine(n);
            if (mode == "append") {
                const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd >= 0) {
                    (void)!::write(fd, line.data(), line.size());
                    ::close(fd);
                }
            } else {
                const std::string now = ReadAll(file) + line;
                const fs::path temp = root / "site" / "editor-save.tmp";
                {
                    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                    out << now;
                }
                fs::rename(temp, file);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        }
        done = true;
    });
    Outcome outcome;
    outcome.edits = edits;
    bool off = true;
    while (!done) {
        const kc::tools::CaptchaReport report
            = kc::tools::SwitchCaptcha(root.string(), off ? kc::tools::CaptchaMode::kOff : kc::tools::CaptchaMode::kOn);
        ++outcome.walks;
        if (!report.problems.empty())
            ++outcome.leftAsChanged;
        off = !off;
    }
    writer.join();
    const std::string last = ReadAll(file);
    for (int n = 0; n < edits; ++n) {
        if (last.find(EditLine(n)) == std::string::npos)
            ++outcome.lost;
    }
    fs::remove_all(root);
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    const int edits = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string which = argc > 2 ? argv[2] : "both";
    int lost = 0;
    for (const std::string mode : {"append", "rename"}) {
        if (which != "both" && which != mode)
            continue;
        const Outcome outcome = Race(mode, edits);
        lost += outcome.lost;
        std::printf("%-7s %d edits, %d walks (%d left a file changing under them), %d edits lost: %.2f per 10,000\n",
            mode.c_str(), outcome.edits, outcome.walks, outcome.leftAsChanged, outcome.lost,
            outcome.edits > 0 ? 10000.0 * outcome.lost / outcome.edits : 0.0);
    }
    return lost == 0 ? 0 : 1;
}
