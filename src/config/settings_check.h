// Telling a settings file that cannot be read as one (binary data, an encoding the store does not read, zero
// bytes, a file cut short, absurd sizes) from one that merely holds no sites, before anything relies on it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kc::config {

// What is wrong with a settings file's bytes.
enum class SettingsDamage {
    kNone,
    kTooLarge, // over kMostSettingsBytes
    kOtherEncoding, // UTF-16 or UTF-32 (with or without a byte-order mark)
    kZeroBytes, // zero bytes inside
    kBinary, // control bytes no text file holds, in numbers (BinaryDataLine)
    kLongLine, // a line over kMostSettingsLineBytes
    kCutShort, // it ends in the middle of a character or of a line
};

// No settings file of this program comes near these: a group of thousands of sites is a few megabytes, and its
// longest line a list of keywords or titles.
inline constexpr std::size_t kMostSettingsBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMostSettingsLineBytes = std::size_t{4} << 20;

struct SettingsCheck {
    SettingsDamage damage = SettingsDamage::kNone;
    std::size_t line = 0; // the line (from 1) where it shows, when there is one
    explicit operator bool() const { return damage != SettingsDamage::kNone; }
};

// Whether text bytes are rather binary data: zero bytes, or control bytes (other than TAB, CR and LF) making up a
// noticeable share of them (a stray escape character in a value does not). The line (from 1) of the first such
// byte, or 0 for text.
std::size_t BinaryDataLine(std::string_view bytes);

// Checks the bytes of a settings file (an empty one is a new file, and fine). Lines may end in CR LF, LF or CR.
SettingsCheck CheckSettingsBytes(std::string_view bytes);
// The same for the file at path (read only up to the size limit); a missing file is fine, a file that cannot be
// read is left to the caller's own check.
SettingsCheck CheckSettingsFileBytes(const std::filesystem::path& path);

// What a damage is, in a few English words for the commands' one line ("holds binary data (line 3)").
std::string SettingsDamageText(const SettingsCheck& check);
// The same in Chinese for the window (UTF-8).
std::string SettingsDamageTextChinese(const SettingsCheck& check);

} // namespace kc::config
