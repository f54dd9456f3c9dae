// The settings store against a plain model of its file rules, over a fuzzed file and a fuzzed series of edits.
//
// Properties: after every edit (PutValue, DeleteEntry of a key or a section, the typed writers) the image and
// the result code equal those of a model that keeps the file as a list of lines and applies the rules of
// config_store.h directly; every GetValue and SectionNames answer equals the model's; a save and a reload give
// the same image back; typed numbers, texts and byte files read back as written. A held-open store has on disk,
// after every edit outside a batch, exactly its image, and a write made to fail leaves the previous file whole
// and is reported. A write made by a window-event handler while a queued write runs is queued (kQueued) and
// done after that write, in order.
//
// Input: a switch byte (bit 0: held open), the file up to a zero byte, then edits, each an operation byte
// followed by its section, key and value (zero-terminated, or picked from the model by a selector byte).
#include "config/atomic_file.h"
#include "config/config_store.h"
#include "platform/event_pump.h"
#include "text/text_encoding.h"

#include "fuzz_input.h"
#include "fuzz_scratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kc::config;
using kc::fuzz::Check;
using kc::fuzz::CheckEqual;
using kc::fuzz::FuzzInput;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAbsent = "\x01(absent)";

std::vector<std::string> SplitLines(std::string_view image)
{
    std::vector<std::string> lines;
    if (image.empty())
        return lines;
    for (size_t pos = 0;;) {
        const size_t end = image.find(kCrLf, pos);
        lines.emplace_back(image.substr(pos, end == std::string_view::npos ? end : end - pos));
        if (end == std::string_view::npos)
            return lines;
        pos = end + kCrLf.size();
    }
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size())
        out.append(text.substr(pos, hit - pos)).append(to);
    return out.append(text.substr(pos));
}

// The file rules over a list of lines: a header is a line that starts with "[" + name + "]"; a section runs to
// the next line that starts with "[", ends with "]" and is not the last line; a key line is key + "=" + value;
// the first match wins.
class LineModel {
public:
    explicit LineModel(std::string_view image)
        : m_lines(SplitLines(image))
    {
    }

    std::string Image() const
    {
        std::string image;
        for (size_t i = 0; i < m_lines.size(); ++i)
            image.append(i ? kCrLf : "").append(m_lines[i]);
        return image;
    }

    std::string Get(std::string_view section, std::string_view key) const
    {
        const size_t header = Header(section);
        const size_t line = header == kNone ? kNone : KeyLine(header, key);
        return line == kNone ? std::string(kAbsent) : m_lines[line].substr(key.size() + 1);
    }

    int Put(std::string_view section, std::string_view key, std::string_view value)
    {
        if ((std::string(section) + std::string(key)).find_first_of("[]=\r\n") != std::string::npos)
            return kFailed;
        size_t header = Header(section);
        if (header == kNone) {
            m_lines.push_back("[" + std::string(section) + "]");
            header = m_lines.size() - 1;
        }
        const std::string line = std::string(key) + "=" + std::string(value);
        if (const size_t at = KeyLine(header, key); at != kNone) {
            m_lines[at] = line;
        } else {
            size_t next = header + 1;
            while (next < m_lines.size() && !m_lines[next].starts_with('['))
                ++next;
            m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(next), line);
        }
        m_lines = SplitLines(Image()); // a value may hold line breaks
        return kDone;
    }

    int Delete(std::string_view section, std::string_view key)
    {
        const size_t header = Header(section);
        if (header == kNone)
            return kSectionNotFound;
        if (key.empty()) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
            if (m_lines.size() == 1 && m_lines.front().empty())
                m_lines.clear(); // one empty line is the empty file, to which a header is added without a break
            return kDone;
        }
        const size_t line = KeyLine(header, key);
        if (line == kNone)
            return kKeyNotFound;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(line));
        return kDone;
    }

    std::vector<std::string> SectionNames() const
    {
        std::vector<std::string> names;
        for (const std::string& line : m_lines) {
            const size_t close = line.find(']');
            if (!line.starts_with('[') || close == std::string::npos)
                continue;
            std::string name = line.substr(1, close - 1);
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
        return names;
    }

    std::vector<std::string> Keys(std::string_view section) const
    {
        std::vector<std::string> keys;
        const size_t header = Header(section);
        if (header == kNone)
            return keys;
        for (size_t i = header + 1; i < SectionEnd(header); ++i)
            if (const size_t equals = m_lines[i].find('='); equals != std::string::npos)
                keys.push_back(m_lines[i].substr(0, equals));
        return keys;
    }

    // The 1-based position of the "[" of the first header that ends a section and follows a line break.
    long long FirstHeaderPosition() const
    {
        long long offset = 0;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (i > 0 && EndsSection(i))
                return offset + 1;
            offset += static_cast<long long>(m_lines[i].size() + kCrLf.size());
        }
        return -1;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    bool EndsSection(size_t i) const
    {
        const std::string& line = m_lines[i];
        return line.size() >= 2 && line.front() == '[' && line.back() == ']' && i + 1 < m_lines.size();
    }

    size_t Header(std::string_view section) const
    {
        const std::string header = "[" + std::string(section) + "]";
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].starts_with(header))
                return i;
        return kNone;
    }

    size_t SectionEnd(size_t header) const
    {
        size_t end = header + 1;
        while (end < m_lines.size() && !EndsSection(end))
            ++end;
        return end;
    }

    size_t KeyLine(size_t header, std::string_view key) const
    {
        for (size_t i = header + 1; i < SectionEnd(header); ++i) {
            const std::string& line = m_lines[i];
            if (line.size() > key.size() && line[key.size()] == '=' && line.starts_with(key))
                return i;
        }
        return kNone;
    }

    std::vector<std::string> m_lines;
};

// Whether Open reads the bytes of image as exactly that image. A text that passes for UTF-8, or whose lines
// end in CR or LF alone, is converted as an editor's file would be.
bool ReadsBackAsItself(std::string_view image)
{
    if (image.starts_with("\xEF\xBB\xBF") || kc::text::LooksLikeUtf8(image))
        return false;
    return image.find(kCrLf) != std::string::npos || image.find_first_of("\r\n") == std::string::npos;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

class Session {
public:
    Session(FuzzInput& in, bool held)
        : m_in(in)
        , m_held(held)
        , m_file(kc::fuzz::FreshFile("s.ini", in.Field('\0')))
        , m_disk(ReadFile(m_file))
        , m_model("")
    {
        // The store lets window events run before each queued write; a handler may write in turn.
        kc::platform::SetEventPump([this] { HandleEvents(); });
        Open();
        if (ReadsBackAsItself(m_disk))
            CheckEqual(m_store.Image(), m_disk, "a file in the store's own form reads as it is");
        m_model = LineModel(m_store.Image());
    }

    ~Session()
    {
        SetWriteFaultHook({});
        kc::platform::SetEventPump({});
    }

    void Step()
    {
        const uint8_t op = m_in.Byte();
        switch (op % 13) {
        case 0:
        case 1: {
            const std::string section = PickSection();
            const std::string key = PickKey(section);
            const std::string value(m_in.Field('\0'));
            RunEdit(
                m_model.Put(section, key, value), [&] { return m_store.PutValue(section, key, value, op & 0x10); },
                !(op & 0x10));
            break;
        }
        case 2: {
            const std::string section = PickSection();
            const std::string key = PickKey(section);
            RunEdit(
                m_model.Delete(section, key), [&] { return m_store.DeleteEntry(section, key, op & 0x10); },
                !(op & 0x10));
            break;
        }
        case 3: {
            const std::string section = PickSection();
            RunEdit(
                m_model.Delete(section, {}), [&] { return m_store.DeleteEntry(section, {}, op & 0x10); }, !(op & 0x10));
            break;
        }
        case 4: {
            const std::string section = PickSection();
            const std::string key = PickKey(section);
            CheckEqual(m_store.GetValue(section, key, kAbsent), m_model.Get(section, key), "GetValue agrees");
            break;
        }
        case 5:
            Reload();
            break;
        case 6:
            m_store.BeginBatch();
            ++m_depth;
            break;
        case 7:
            EndBatch();
            break;
        case 8:
            Number();
            break;
        case 9:
            Text();
            break;
        case 10:
            Bytes();
            break;
        case 11: {
            // The next queued write lets a window-event handler run that writes this.
            const std::string section = PickSection();
            const std::string key = PickKey(section);
            m_handlerWrite = {section, key, std::string(m_in.Field('\0'))};
            break;
        }
        default:
            // The next write to the disk fails at one of its stages, as on a full disk.
            m_fault = op & 0x10 ? "rename" : (op & 0x20 ? "sync" : "write");
            break;
        }
        const std::string image = m_store.Image();
        CheckEqual(image, m_model.Image(), "image equals the model");
        Check(m_store.SectionNames() == m_model.SectionNames(), "SectionNames agrees");
        Check(FindHeaderBetween(image, 1, 1LL << 40) == m_model.FirstHeaderPosition(),
            "FindHeaderBetween finds the first header that ends a section");
        if (m_held)
            CheckEqual(ReadFile(m_file), m_disk, "a held-open file holds the last image written");
    }

    void Finish() { Reload(); }

private:
    void Open()
    {
        Check(m_store.Open(m_file.string(), m_held ? OpenMode::HeldOpen : OpenMode::InMemory), "Open");
        m_depth = 0;
        m_dirty = false;
    }

    // A name taken from the model (high bit of the selector set) or a new one from the input.
    std::string Pick(const std::vector<std::string>& known)
    {
        const uint8_t selector = m_in.Byte();
        if ((selector & 0x80) && !known.empty())
            return known[(selector & 0x7F) % known.size()];
        return std::string(m_in.Field('\0'));
    }
    std::string PickSection() { return Pick(m_model.SectionNames()); }
    std::string PickKey(const std::string& section) { return Pick(m_model.Keys(section)); }

    // Runs one edit whose model result is expected and checks what reached the disk. A queued edit runs the
    // window-event handler's write, if one is waiting, after itself.
    template <typename Operation> void RunEdit(int expected, Operation edit, bool queued)
    {
        if (queued && m_handlerWrite) {
            const auto& [section, key, value] = *m_handlerWrite;
            const int handlerExpected = m_model.Put(section, key, value); // done after the edit itself
            m_handlerRuns = true;
            const int result = edit();
            m_handlerRuns = false;
            Check(!m_handlerWrite, "the store lets window events run before a queued write");
            Check(result == expected, "edit result agrees with the model");
            if (m_held && (expected == kDone || handlerExpected == kDone))
                Written(m_depth == 0);
            return;
        }
        const bool writes = m_held && expected == kDone;
        const bool fails = writes && m_depth == 0 && !m_fault.empty();
        ArmFault(writes && m_depth == 0);
        const int result = edit();
        SetWriteFaultHook({});
        Check(result == (fails ? kFailed : expected), "edit result agrees with the model");
        if (writes)
            Written(m_depth == 0 && !fails);
    }

    // A typed writer (always queued): true when it wrote and no handler wrote after it, so its value reads back.
    template <typename Writer> bool RunTypedWrite(int expected, Writer write)
    {
        const bool handler = m_handlerWrite.has_value();
        bool ok = false;
        RunEdit(
            expected, [&] { return (ok = write()) ? kDone : kFailed; }, true);
        return ok && !handler;
    }

    // The window events: a handler writes once, which waits behind the running write.
    void HandleEvents()
    {
        if (!m_handlerRuns || !m_handlerWrite)
            return;
        const auto [section, key, value] = *m_handlerWrite;
        m_handlerWrite.reset();
        Check(m_store.PutValue(section, key, value, false) == kQueued, "a handler's write is queued");
    }

    void ArmFault(bool writing)
    {
        if (!writing || m_fault.empty())
            return;
        SetWriteFaultHook([stage = m_fault](std::string_view at) { return at == stage; });
        m_fault.clear();
    }

    // After a write of the held-open file was due: on disk now, or still owed.
    void Written(bool reached)
    {
        m_dirty = !reached;
        if (reached)
            m_disk = m_model.Image();
    }

    void EndBatch()
    {
        m_depth = m_depth > 0 ? m_depth - 1 : 0;
        const bool writes = m_held && m_depth == 0 && m_dirty;
        const bool fails = writes && !m_fault.empty();
        ArmFault(writes);
        const bool ok = m_store.EndBatch();
        SetWriteFaultHook({});
        Check(ok == !fails, "EndBatch reports its write");
        if (writes)
            Written(!fails);
    }

    void Reload()
    {
        if (m_held) {
            m_store.Close(); // writes what a batch or a failed write still owed
            if (m_dirty)
                m_disk = m_model.Image();
        } else {
            Check(m_store.Save(), "Save");
            m_disk = m_model.Image();
            m_store.Close();
        }
        CheckEqual(ReadFile(m_file), m_disk, "the file holds the image");
        Open();
        const std::string image = m_model.Image();
        if (ReadsBackAsItself(image)) {
            CheckEqual(m_store.Image(), image, "a saved image reads back unchanged");
        } else {
            m_model = LineModel(m_store.Image());
        }
    }

    void Number()
    {
        const std::string section = PickSection();
        const std::string key = PickKey(section);
        uint8_t raw[8];
        for (uint8_t& b : raw)
            b = m_in.Byte();
        double number;
        std::memcpy(&number, raw, sizeof number);
        const std::string text = FormatNumber(number);
        Check(text.find_first_of("eE") == std::string::npos, "FormatNumber writes no exponent");
        if (std::isfinite(number)) {
            const double back = ParseNumber(text);
            Check(back == number && std::signbit(back) == std::signbit(number), "ParseNumber(FormatNumber(x)) == x");
        }
        m_store.SelectSection(section);
        const int expected = m_model.Put(section, key, text);
        if (RunTypedWrite(expected, [&] { return m_store.WriteNumber(key, number); }) && std::isfinite(number))
            Check(m_store.ReadNumber(key) == number, "ReadNumber gives the number written");
    }

    void Text()
    {
        const std::string section = PickSection();
        const std::string key = PickKey(section);
        const std::string text(m_in.Field('\0'));
        m_store.SelectSection(section);
        const int expected = m_model.Put(section, key, ReplaceAll(text, kCrLf, kLineBreakMark));
        // The line-break mark is the one text the stored form cannot tell from a line break.
        if (RunTypedWrite(expected, [&] { return m_store.WriteText(key, text); })
            && text.find("\xA9\xAE") == std::string::npos)
            CheckEqual(m_store.ReadText(key), text, "ReadText gives the text written");
    }

    void Bytes()
    {
        const std::string section = PickSection();
        const std::string key = PickKey(section);
        const std::string bytes(m_in.Field('\0'));
        m_store.SelectSection(section);
        if (m_store.WriteBytes(key, bytes) && !bytes.empty())
            CheckEqual(m_store.ReadBytes(key, kAbsent), bytes, "ReadBytes gives the bytes written");
    }

    FuzzInput& m_in;
    bool m_held;
    std::filesystem::path m_file;
    std::string m_disk; // what the file holds
    ConfigStore m_store;
    LineModel m_model;
    int m_depth = 0; // open batches
    bool m_dirty = false; // a held-open store owes the disk a write
    std::string m_fault; // the stage at which the next write fails, empty for none
    std::optional<std::tuple<std::string, std::string, std::string>> m_handlerWrite; // section, key, value
    bool m_handlerRuns = false; // a queued write is running: window events may come
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool held = in.Byte() & 1;
    Session session(in, held);
    for (int steps = 0; steps < 64 && !in.Empty(); ++steps)
        session.Step();
    session.Finish();
    return 0;
}
