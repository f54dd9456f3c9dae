// The checks that tell a damaged settings file from an empty one.
#include "config/settings_check.h"

#include "config/atomic_file.h"
#include "text/char_helpers.h"
#include "text/text_encoding.h"

#include <algorithm>

namespace kc::config {
namespace {

bool IsCutCharacter(std::string_view bytes, bool utf8)
{
    if (bytes.empty())
        return false;
    if (utf8) {
        // The last character's lead byte and the continuation bytes after it.
        size_t back = 0;
        // At most four trailing continuation bytes are counted. If every byte is a continuation
        // byte, there is no lead byte to judge by.
        while (back < bytes.size() && back < 4
            && (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back == bytes.size())
            return false;
        const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
        // The length comes from the lead byte's high bits; any other lead byte is taken as 4. For
        // example, a string ending E4 B8 has back=1 and lead E4, giving length 3 > 2, so the
        // character is cut.
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        return length > back + 1;
    }
    // GB18030: walk the last line by characters; a character running past the end was cut.
    const size_t lineStart = bytes.find_last_of("\r\n");
    const std::string_view last = bytes.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    size_t pos = 0;
    while (pos < last.size()) {
        const auto byte = static_cast<unsigned char>(last[pos]);
        // A lead byte in 0x81–0xFE sitting in the final position cannot have its second byte.
        if (byte >= 0x81 && byte <= 0xFE && pos + 1 >= last.size())
            return true;
        pos += text::CharLength(last, pos);
    }
    return false;
}

} // namespace

size_t BinaryDataLine(std::string_view bytes)
{
    size_t controls = 0;
    size_t firstLine = 0;
    size_t line = 1;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            ++line;
        } else if (c == '\0') {
            return line;
        } else if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F) {
            // Only the first control byte's line is kept: that is the line reported once the count
            // is judged to be many.
            if (++controls == 1)
                firstLine = line;
        }
    }
    // A few in a large file are stray characters in values; binary data has them everywhere.
    const bool many = (controls >= 4 && controls * 100 >= bytes.size()) || controls * 10 >= bytes.size();
    // Many means at least 4 control bytes and at least 1% of all bytes, or at least 10% of all
    // bytes. With 3 in 20 bytes, 3*10=30 >= 20, so the first line is returned. With 3 in 1000
    // bytes, neither test holds and the result is 0.
    return controls > 0 && many ? firstLine : 0;
}

SettingsCheck CheckSettingsBytes(std::string_view bytes)
{
    // The size test comes first, so an oversized file is never scanned byte by byte.
    if (bytes.size() > kMostSettingsBytes)
        return {SettingsDamage::kTooLarge, 0};
    // These are the UTF-16 byte-order marks in either byte order; a little-endian UTF-32 mark also
    // begins with FF FE.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return {SettingsDamage::kOtherEncoding, 0};
    const size_t zeros = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
    // Text in UTF-16 or UTF-32 without a mark: every second (or more) byte of ASCII text is zero.
    if (zeros > 0 && zeros * 4 >= bytes.size())
        return {SettingsDamage::kOtherEncoding, 0};
    if (zeros > 0) {
        const size_t zero = bytes.find('\0');
        // The line of the first zero byte is one more than the number of LFs before it.
        return {SettingsDamage::kZeroBytes,
            1
                + static_cast<size_t>(
                    std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zero), '\n'))};
    }
    // No zero bytes remain at this point, so only the share of control bytes decides.
    if (const size_t binary = BinaryDataLine(bytes))
        return {SettingsDamage::kBinary, binary};
    size_t line = 1;
    size_t lineStart = 0;
    bool foreignLine = false; // a line that is neither a header nor a key line
    // The loop runs one position past the end and treats that position as a line break, so the
    // last line passes through the same checks as the others.
    for (size_t pos = 0; pos <= bytes.size(); ++pos) {
        const bool end = pos == bytes.size();
        const char c = end ? '\n' : bytes[pos];
        if (c == '\r' || c == '\n') {
            if (pos - lineStart > kMostSettingsLineBytes)
                return {SettingsDamage::kLongLine, line};
            const std::string_view text = bytes.substr(lineStart, pos - lineStart);
            // A line starting with "[" counts as a header even without a "]". Only lines before
            // the last can mark the file as holding foreign lines.
            if (!end && !text.empty() && text.front() != '[' && text.find('=') == std::string_view::npos)
                foreignLine = true;
            if (end && !text.empty()) {
                // The store writes no line break after its last line: a last line that is neither a whole header
                // nor a key line, in a file of nothing else, is a line cut off.
                const bool header = text.front() == '[';
                if ((header && text.find(']') == std::string_view::npos)
                    || (!header && !foreignLine && text.find('=') == std::string_view::npos && line > 1))
                    return {SettingsDamage::kCutShort, line};
            }
            // CR LF is one break; a lone CR or LF is one break each.
            if (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
                ++pos;
            // After the loop, line is one past the number of the file's last line, hence line - 1
            // below.
            ++line;
            lineStart = pos + 1;
            continue;
        }
    }
    const std::string_view body = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    // The UTF-8 rules apply when a UTF-8 mark is present or the body reads as UTF-8; otherwise the
    // bytes are walked as GB18030.
    if (IsCutCharacter(body, bytes.starts_with("\xEF\xBB\xBF") || text::LooksLikeUtf8(body)))
        return {SettingsDamage::kCutShort, line - 1};
    return {};
}

SettingsCheck CheckSettingsFileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    // If the size query fails, the file is still read and judged by its bytes.
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMostSettingsBytes)
        return {SettingsDamage::kTooLarge, 0};
    std::string bytes;
    // An unreadable or missing file gives no damage here.
    if (!ReadWholeFile(path, bytes))
        return {};
    return CheckSettingsBytes(bytes);
}

std::string SettingsDamageText(const SettingsCheck& check)
{
    // The line suffix is added only for damage that carries a line.
    const std::string at = check.line > 0 ? " (line " + std::to_string(check.line) + ")" : std::string();
    switch (check.damage) {
    case SettingsDamage::kNone:
        return {};
    case SettingsDamage::kTooLarge:
        // Shifting right by 20 gives whole megabytes: 256 here, and 4 for the line limit.
        return "is larger than " + std::to_string(kMostSettingsBytes >> 20) + " MB";
    case SettingsDamage::kOtherEncoding:
        return "is in UTF-16 or UTF-32, which it is never saved in (save it as UTF-8 or GBK)";
    case SettingsDamage::kZeroBytes:
        return "holds zero bytes" + at;
    case SettingsDamage::kBinary:
        return "holds binary data" + at;
    case SettingsDamage::kLongLine:
        return "has a line longer than " + std::to_string(kMostSettingsLineBytes >> 20) + " MB" + at;
    case SettingsDamage::kCutShort:
        return "ends in the middle of a line (cut short?)" + at;
    }
    // This return is reached only by a value outside the named enumerators.
    return {};
}

std::string SettingsDamageTextChinese(const SettingsCheck& check)
{
    const std::string at = check.line > 0 ? "（第 " + std::to_string(check.line) + " 行）" : std::string();
    switch (check.damage) {
    case SettingsDamage::kNone:
        return {};
    case SettingsDamage::kTooLarge:
        return "大于 " + std::to_string(kMostSettingsBytes >> 20) + " MB";
    case SettingsDamage::kOtherEncoding:
        return "是 UTF-16 或 UTF-32 编码的，本软件从不这样保存（请另存为 UTF-8 或 GBK）";
    case SettingsDamage::kZeroBytes:
        return "含有零字节" + at;
    case SettingsDamage::kBinary:
        return "含有二进制数据" + at;
    case SettingsDamage::kLongLine:
        return "有一行超过 " + std::to_string(kMostSettingsLineBytes >> 20) + " MB" + at;
    case SettingsDamage::kCutShort:
        return "在一行的中间结束（文件不完整？）" + at;
    }
    return {};
}

} // namespace kc::config
