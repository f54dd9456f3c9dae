// Hiding the secrets the program knows by their values, in every form a shop or a service may echo them in.
#include "text/markers.h"
#include "text/number_text.h"
#include "text/redaction.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kc::text {
namespace {

// What the registered values turn into for the search: every form of every value, indexed by its first two bytes.
struct Table {
    std::vector<std::string> forms;
    std::unordered_map<uint16_t, std::vector<uint32_t>> byPrefix;
    std::bitset<65536> prefixes;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>, std::less<>> owners;
    std::shared_ptr<const Table> table;
};

Registry& TheRegistry()
{
    // Never destroyed: threads may still log while the process exits.
    static Registry* registry = new Registry();
    return *registry;
}

// The characters of value (internal text) as JSON's \uXXXX escapes of their UTF-16 units, ASCII as it is.
std::string JsonUnicodeForm(std::string_view value, bool upper)
{
    const std::string units = ConvertCharset(value, kInternalCharset, "UTF-16BE");
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* digits = upper ? kUpper : kLower;
    std::string out;
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const unsigned unit = (static_cast<unsigned char>(units[i]) << 8) | static_cast<unsigned char>(units[i + 1]);
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(unit >> shift) & 0xF];
    }
    return out;
}

std::shared_ptr<const Table> BuildTable(const std::map<std::string, std::vector<std::string>, std::less<>>& owners)
{
    auto table = std::make_shared<Table>();
    std::vector<std::string> forms;
    for (const auto& [owner, values] : owners) {
        for (const std::string& value : values) {
            if (value.size() < kShortestSecretValue)
                continue;
            forms.push_back(value);
            const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; });
            if (ascii)
                continue;
            forms.push_back(ConvertCharset(value, kInternalCharset, "UTF-8"));
            forms.push_back(JsonUnicodeForm(value, false));
            forms.push_back(JsonUnicodeForm(value, true));
        }
    }
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    std::erase_if(forms, [](const std::string& form) { return form.size() < 2; });
    table->forms = std::move(forms);
    for (uint32_t i = 0; i < table->forms.size(); ++i) {
        const std::string& form = table->forms[i];
        const auto prefix
            = static_cast<uint16_t>((static_cast<unsigned char>(form[0]) << 8) | static_cast<unsigned char>(form[1]));
        table->byPrefix[prefix].push_back(i);
        table->prefixes.set(prefix);
    }
    return table;
}

// One way to read the bytes at a position: the byte they stand for and how many bytes they take.
struct Token {
    unsigned char byte;
    size_t length;
};

// The readings of the text at pos, the plain byte first: percent-encoded (once or twice), "+" for a blank, an
// HTML entity, a JSON escape. At most four.
size_t TokensAt(std::string_view text, size_t pos, std::array<Token, 4>& out)
{
    size_t count = 0;
    const char c = text[pos];
    out[count++] = {static_cast<unsigned char>(c), 1};
    const std::string_view rest = text.substr(pos);
    switch (c) {
    case '%':
        if (rest.size() >= 3 && HexDigitValue(rest[1]) >= 0 && HexDigitValue(rest[2]) >= 0) {
            const int byte = HexDigitValue(rest[1]) * 16 + HexDigitValue(rest[2]);
            out[count++] = {static_cast<unsigned char>(byte), 3};
            if (byte == '%' && rest.size() >= 5 && HexDigitValue(rest[3]) >= 0 && HexDigitValue(rest[4]) >= 0)
                out[count++] = {static_cast<unsigned char>(HexDigitValue(rest[3]) * 16 + HexDigitValue(rest[4])), 5};
        }
        break;
    case '+':
        out[count++] = {' ', 1};
        break;
    case '&': {
        static constexpr std::pair<std::string_view, char> kEntities[]
            = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#34;", '"'}, {"&#x22;", '"'},
                {"&#39;", '\''}, {"&#039;", '\''}, {"&#x27;", '\''}, {"&apos;", '\''}};
        for (const auto& [entity, byte] : kEntities) {
            if (rest.starts_with(entity)) {
                out[count++] = {static_cast<unsigned char>(byte), entity.size()};
                break;
            }
        }
        break;
    }
    case '\\':
        if (rest.size() >= 2 && (rest[1] == '"' || rest[1] == '\\' || rest[1] == '/' || rest[1] == '\'')) {
            out[count++] = {static_cast<unsigned char>(rest[1]), 2};
        } else if (rest.size() >= 6 && (rest[1] == 'u' || rest[1] == 'U') && rest[2] == '0' && rest[3] == '0'
            && HexDigitValue(rest[4]) >= 0 && HexDigitValue(rest[4]) < 8 && HexDigitValue(rest[5]) >= 0) {
            out[count++] = {static_cast<unsigned char>(HexDigitValue(rest[4]) * 16 + HexDigitValue(rest[5])), 6};
        }
        break;
    default:
        break;
    }
    return count;
}

// How many bytes of text from pos spell form in any mix of the readings above; 0 when they do not.
size_t MatchForm(std::string_view text, size_t pos, std::string_view form)
{
    // Depth first, longest reading first; the steps are bounded so that a text of ambiguous escapes cannot make
    // one search slow.
    size_t steps = 0;
    const size_t mostSteps = 8 * form.size() + 64;
    struct Walker {
        std::string_view text;
        std::string_view form;
        size_t& steps;
        size_t mostSteps;
        size_t Walk(size_t at, size_t i)
        {
            if (i == form.size())
                return at;
            if (at >= text.size() || ++steps > mostSteps)
                return 0;
            std::array<Token, 4> tokens{};
            const size_t count = TokensAt(text, at, tokens);
            for (size_t k = count; k-- > 0;) {
                if (tokens[k].byte != static_cast<unsigned char>(form[i]))
                    continue;
                if (const size_t end = Walk(at + tokens[k].length, i + 1))
                    return end;
            }
            return 0;
        }
    } walker{text, form, steps, mostSteps};
    const size_t end = walker.Walk(pos, 0);
    return end > pos ? end - pos : 0;
}

std::shared_ptr<const Table> CurrentTable()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    return registry.table;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const std::string_view end = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = end[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

} // namespace

void SetSecretValues(std::string_view owner, const std::vector<std::string>& values)
{
    std::vector<std::string> kept;
    for (const std::string& value : values) {
        if (value.size() >= kShortestSecretValue)
            kept.push_back(value);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto it = registry.owners.find(owner);
    if (it != registry.owners.end() && it->second == kept)
        return;
    if (kept.empty()) {
        if (it == registry.owners.end())
            return;
        registry.owners.erase(it);
    } else if (it == registry.owners.end()) {
        registry.owners.emplace(std::string(owner), std::move(kept));
    } else {
        it->second = std::move(kept);
    }
    registry.table = registry.owners.empty() ? nullptr : BuildTable(registry.owners);
}

void ClearSecretValues()
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.owners.clear();
    registry.table.reset();
}

std::string RedactSecretValues(std::string_view text)
{
    const std::shared_ptr<const Table> table = CurrentTable();
    if (!table || table->forms.empty())
        return std::string(text);
    std::string out;
    size_t copied = 0;
    size_t pos = 0;
    std::array<Token, 4> first{};
    std::array<Token, 4> second{};
    while (pos + 1 < text.size()) {
        size_t best = 0;
        const size_t firstCount = TokensAt(text, pos, first);
        for (size_t a = 0; a < firstCount; ++a) {
            const size_t next = pos + first[a].length;
            if (next >= text.size())
                continue;
            const size_t secondCount = TokensAt(text, next, second);
            for (size_t b = 0; b < secondCount; ++b) {
                const auto prefix = static_cast<uint16_t>((first[a].byte << 8) | second[b].byte);
                if (!table->prefixes.test(prefix))
                    continue;
                const auto found = table->byPrefix.find(prefix);
                for (const uint32_t index : found->second)
                    best = std::max(best, MatchForm(text, pos, table->forms[index]));
            }
        }
        if (best == 0) {
            ++pos;
            continue;
        }
        out.append(text.substr(copied, pos - copied));
        out.append(kRedacted);
        pos += best;
        copied = pos;
    }
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

bool IsSecretSettingName(std::string_view key)
{
    static constexpr std::string_view kPassword = "\xC3\xDC\xC2\xEB"; // 密码
    static constexpr std::string_view kSecurityCode = "\xB0\xB2\xC8\xAB\xC2\xEB"; // 安全码
    if (FindText(key, kPassword) != std::string_view::npos || FindText(key, kSecurityCode) != std::string_view::npos)
        return true;
    for (const std::string_view suffix : {"key", "token", "secret", "password", "passwd", "pwd"}) {
        if (EndsWithNoCase(key, suffix))
            return true;
    }
    return false;
}

std::vector<std::string> SecretSettingValues(std::string_view image)
{
    std::vector<std::string> values;
    size_t start = 0;
    while (start < image.size()) {
        size_t end = image.find('\n', start);
        if (end == std::string_view::npos)
            end = image.size();
        std::string_view line = image.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (line.empty() || line.front() == '[' || equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // A placeholder the key's own name holds ("安全码" under "编辑框安全码") is no secret.
        if (value.size() < kShortestSecretValue || !IsSecretSettingName(key)
            || key.find(value) != std::string_view::npos)
            continue;
        values.emplace_back(value);
    }
    return values;
}

} // namespace kc::text
