// LoadText, SaveText, ConvertCharset, LooksLikeUtf8 and GunzipBytes over fuzzed bytes.
//
// Properties:
// - the table-driven conversions between GB18030 and UTF-8, UTF-16LE, UTF-16BE and Big5 give exactly the bytes
//   of the general converter (ICU reached under other names of the same charsets), both ways, for any input;
// - internal text that the converters can hold (it reads back from UTF-8 as itself) survives SaveText and
//   LoadText in UTF-8, UTF-16LE and UTF-16BE, with the byte-order mark and detection, and without both;
//   well-formed UTF-8 survives the trip through internal text;
// - LoadText never returns a zero byte; asked for GBK it gives the bytes up to the first zero; left to detect,
//   it takes a text without marks or a declaration for UTF-8 exactly when LooksLikeUtf8 says so; it reads a
//   file as it reads the file's bytes, which ReadRegularFile gives whole (and none above its limit);
// - GunzipBytes inverts gzip, reads concatenated members as one stream and gives a prefix of the content for
//   a stream cut short.
//
// Input: a switch byte (the encoding LoadText is asked for, where a gzip stream is cut), then the bytes.
#include "text/text_encoding.h"

#include "fuzz_input.h"
#include "fuzz_scratch.h"

#include <zlib.h>

#include <string>

namespace {

using namespace kc::text;
using kc::fuzz::Check;
using kc::fuzz::CheckEqual;

// The same charsets under names the fast conversions do not answer to.
constexpr std::string_view kIcuUtf8 = "ibm-1208";
constexpr std::string_view kIcuGb18030 = "ibm-1392";
constexpr std::string_view kIcuUtf16Le = "x-utf-16le";
constexpr std::string_view kIcuUtf16Be = "x-utf-16be";
constexpr std::string_view kIcuBig5 = "windows-950-2000";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kMarkInternal = "\x84\x31\x95\x33"; // U+FEFF as internal text

std::string_view WithoutUtf8Mark(std::string_view text)
{
    return text.starts_with(kUtf8Mark) ? text.substr(kUtf8Mark.size()) : text;
}

std::string_view UpToZero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::string Gzip(std::string_view bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::string();
}

void ConvertersAgree(std::string_view bytes)
{
    const std::string fast = ConvertCharset(bytes, "UTF-8", kInternalCharset);
    CheckEqual(fast, ConvertCharset(bytes, kIcuUtf8, kIcuGb18030), "UTF-8 -> GB18030 equals the general converter");
    const std::string back = ConvertCharset(bytes, kInternalCharset, "UTF-8");
    CheckEqual(back, WithoutUtf8Mark(ConvertCharset(bytes, kIcuGb18030, kIcuUtf8)),
        "GB18030 -> UTF-8 equals the general converter");
    CheckEqual(ConvertCharset(bytes, "UTF-16LE", kInternalCharset), ConvertCharset(bytes, kIcuUtf16Le, kIcuGb18030),
        "UTF-16LE -> GB18030 equals the general converter");
    CheckEqual(ConvertCharset(bytes, "UTF-16BE", kInternalCharset), ConvertCharset(bytes, kIcuUtf16Be, kIcuGb18030),
        "UTF-16BE -> GB18030 equals the general converter");
    CheckEqual(ConvertCharset(bytes, "BIG5", kInternalCharset), ConvertCharset(bytes, kIcuBig5, kIcuGb18030),
        "Big5 -> GB18030 equals the general converter");
    // ConvertCharset drops a leading U+FEFF from UTF-16LE, as from UTF-8.
    const std::string utf16Le = ConvertCharset(bytes, kIcuGb18030, kIcuUtf16Le);
    CheckEqual(ConvertCharset(bytes, kInternalCharset, "UTF-16LE"),
        std::string_view(utf16Le).substr(utf16Le.starts_with("\xFF\xFE") ? 2 : 0),
        "GB18030 -> UTF-16LE equals the general converter");
    CheckEqual(ConvertCharset(bytes, kInternalCharset, "UTF-16BE"), ConvertCharset(bytes, kIcuGb18030, kIcuUtf16Be),
        "GB18030 -> UTF-16BE equals the general converter");
    CheckEqual(ConvertCharset(bytes, kInternalCharset, "BIG5"), ConvertCharset(bytes, kIcuGb18030, kIcuBig5),
        "GB18030 -> Big5 equals the general converter");
}

void Utf8RoundTrip(std::string_view bytes)
{
    const std::string internal = ConvertCharset(bytes, "UTF-8", kInternalCharset);
    if (ConvertCharset(internal, kIcuGb18030, kIcuUtf8) != bytes)
        return; // not well-formed UTF-8, or a character the converter maps one way only
    CheckEqual(ConvertCharset(internal, kInternalCharset, "UTF-8"), WithoutUtf8Mark(bytes),
        "well-formed UTF-8 comes back from internal text");
}

void SaveLoadRoundTrip(std::string_view text)
{
    if (text.empty() || text.find('\0') != std::string_view::npos || text.starts_with(kMarkInternal)
        || ConvertCharset(ConvertCharset(text, kInternalCharset, "UTF-8"), "UTF-8", kInternalCharset) != text)
        return; // only text the converters can hold; a leading U+FEFF is taken for a byte-order mark
    for (const int encoding : {kEncodingUtf8, kEncodingUtf16Le, kEncodingUtf16Be}) {
        std::string bytes;
        SaveText({}, text, encoding, &bytes);
        int detected = -1;
        CheckEqual(LoadText({}, kEncodingAuto, &detected, bytes), text, "SaveText with a mark, LoadText detecting");
        Check(detected == encoding, "the mark is detected");
        SaveText({}, text, encoding, &bytes, true);
        CheckEqual(LoadText({}, encoding, &detected, bytes), text, "SaveText without a mark, LoadText as asked");
    }
    std::string bytes;
    SaveText({}, text, kEncodingGbk, &bytes);
    CheckEqual(bytes, text, "GBK is written as it stands");
}

void LoadAnything(std::string_view bytes, int requested)
{
    int detected = -1;
    const std::string text = LoadText({}, requested, &detected, bytes);
    Check(text.find('\0') == std::string::npos, "LoadText gives no zero byte");
    Check(detected >= kEncodingGbk && detected <= kEncodingBig5Hkscs, "LoadText reports the encoding it applied");
    if (bytes.starts_with("\x1F\x8B"))
        return;
    if (requested == kEncodingGbk || requested > kEncodingBig5Hkscs)
        CheckEqual(text, UpToZero(bytes), "GBK bytes are the text up to the first zero");
    const bool marked = bytes.starts_with(kUtf8Mark) || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    if (requested == kEncodingAuto && !marked && DeclaredCharset(UpToZero(bytes)) == 0 && !text.empty())
        Check((detected == kEncodingUtf8) == LooksLikeUtf8(bytes), "detection takes UTF-8 exactly as LooksLikeUtf8");
}

// The same bytes read from a file: ReadRegularFile gives them whole (none above its limit), LoadText of the
// path gives what LoadText of the buffer gives.
void FromAFile(std::string_view bytes, int requested)
{
    const std::string path = kc::fuzz::FreshFile("text", bytes).string();
    std::string read;
    Check(ReadRegularFile(path, read) == RegularFile::kRead && read == bytes, "ReadRegularFile reads the whole file");
    if (!bytes.empty())
        Check(ReadRegularFile(path, read, bytes.size() - 1) == RegularFile::kTooLarge && read.empty(),
            "a file above the limit is left unread");
    int fromFile = -1;
    int fromBuffer = -1;
    CheckEqual(LoadText(path, requested, &fromFile), LoadText({}, requested, &fromBuffer, bytes),
        "LoadText reads a file as its bytes");
    Check(fromFile == fromBuffer, "LoadText applies the same encoding to a file as to its bytes");
}

void GunzipInvertsGzip(std::string_view bytes, uint8_t cut)
{
    const std::string packed = Gzip(bytes);
    Check(!packed.empty(), "gzip");
    CheckEqual(GunzipBytes(packed), bytes, "GunzipBytes inverts gzip");
    const size_t half = bytes.size() / 2;
    CheckEqual(GunzipBytes(Gzip(bytes.substr(0, half)) + Gzip(bytes.substr(half))), bytes,
        "concatenated members are one stream");
    const std::string damaged = GunzipBytes(std::string_view(packed).substr(0, packed.size() * cut / 256));
    Check(std::string_view(bytes).starts_with(damaged), "a stream cut short gives a prefix of its content");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kc::fuzz::FuzzInput in(data, size);
    const uint8_t switches = in.Byte();
    const std::string_view bytes = in.Rest();
    ConvertersAgree(bytes);
    Utf8RoundTrip(bytes);
    SaveLoadRoundTrip(bytes);
    LoadAnything(bytes, switches % 8);
    FromAFile(bytes, switches % 8);
    GunzipBytes(bytes);
    GunzipInvertsGzip(bytes, switches);
    return 0;
}
