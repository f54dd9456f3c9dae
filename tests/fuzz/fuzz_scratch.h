// A folder of this fuzzing process for the targets that must go through files, removed when the process ends
// (or by the next process, when it ended without its exit handlers).
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace kc::fuzz {

// Under /dev/shm when there is one: the settings store flushes every replacement to the disk, which costs
// nothing in memory and a disk write per run elsewhere.
inline const std::filesystem::path& ScratchDir()
{
    static const std::filesystem::path dir = [] {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error))
            base = std::filesystem::temp_directory_path();
        // libFuzzer may end the process without running exit handlers: folders of processes gone go first.
        constexpr std::string_view kPrefix = "kc-fuzz-";
        for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(kPrefix) && ::kill(std::atoi(name.c_str() + kPrefix.size()), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(entry.path(), error);
        }
        std::filesystem::path made = base / (std::string(kPrefix) + std::to_string(::getpid()));
        std::filesystem::create_directories(made, error);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDir(), ignored);
        });
        return made;
    }();
    return dir;
}

// Empties the scratch folder and writes bytes as file name inside it; returns the file's path.
inline std::filesystem::path FreshFile(std::string_view name, std::string_view bytes)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), error))
        std::filesystem::remove_all(entry.path(), error);
    const std::filesystem::path path = ScratchDir() / std::string(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace kc::fuzz
