// Table-driven converters between UTF-8 and GB18030: ICU fills the tables once, the loops then need no pivot
// buffer.
#include "text/gb18030_fast_path.h"

#include "text/fast_path_support.h"
#include "text/gb18030_tables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kc::text {

// Converts UTF-8 to GB18030 and GB18030 to UTF-8 through the shared tables, giving nullopt when
// the tables are missing or any input falls outside what this loop handles. The encoder writes
// through ChunkedOutput and flushes before each step. The decoder writes straight into a presized
// string. Both copy ASCII runs whole and let window events run once per megabyte of input.
std::optional<std::string> Utf8ToGb18030Fast(std::string_view utf8, Utf8Stats* stats)
{
    const Gb18030Encoder* table = Gb18030EncoderTable();
    if (!table)
        return std::nullopt;
    ChunkedOutput out(utf8.size());
    char* w = out.Start();
    bool multiByte = false;
    bool fourByte = false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        // One step writes at most four bytes, well within kSlack past Limit.
        if (w >= out.Limit())
            w = out.Flush(w, i);
        // Runs of ASCII are the same bytes in both encodings.
        if (p[i] < 0x80) {
            // The copy stops at the room left before Limit, so the next pass flushes.
            w = CopyAsciiRun(p, i, n, w, out.Limit());
            continue;
        }
        const unsigned char c = p[i];
        uint32_t cp;
        // E4 B8 AD gives (4 << 12) | (38 << 6) | 2D hex = U+4E2D.
        if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            cp = (static_cast<uint32_t>(c & 0x0F) << 12) | (static_cast<uint32_t>(p[i + 1] & 0x3F) << 6)
                | (p[i + 2] & 0x3F);
            // Overlong three-byte forms and surrogates are rejected, not mapped.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return std::nullopt;
            i += 3;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            cp = (static_cast<uint32_t>(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80
            && (p[i + 3] & 0xC0) == 0x80) {
            cp = (static_cast<uint32_t>(c & 0x07) << 18) | (static_cast<uint32_t>(p[i + 1] & 0x3F) << 12)
                | (static_cast<uint32_t>(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            // Overlong F0 forms and F4 forms past U+10FFFF fail here.
            if (cp < 0x10000 || cp > 0x10FFFF)
                return std::nullopt;
            fourByte = true;
            // Supplementary code points map linearly and need no table.
            w = PutGb18030Supplementary(w, cp);
            i += 4;
            continue;
        } else {
            return std::nullopt;
        }
        multiByte = true;
        // PutGb18030 writes four bytes but advances only by the code's real length.
        w = PutGb18030(w, (*table)[cp]);
    }
    if (stats) {
        // A four-byte character also counts as multi-byte.
        stats->multiByte = multiByte || fourByte;
        stats->fourByte = fourByte;
    }
    return out.Finish(w);
}

std::optional<std::string> Gb18030ToUtf8Fast(std::string_view gb)
{
    const Gb18030Decoder* tables = Gb18030DecoderTable();
    if (!tables)
        return std::nullopt;
    // A two-byte character becomes at most three bytes, so half as much again always suffices.
    std::string out;
    // Two input bytes give at most three output bytes and ASCII stays one to one, so w never runs
    // past the end.
    out.reserve(gb.size() + gb.size() / 2);
    PreferHugePages(out.data(), out.capacity());
    out.resize(gb.size() + gb.size() / 2);
    auto* w = reinterpret_cast<unsigned char*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(gb.data());
    const size_t n = gb.size();
    size_t nextPump = ChunkedOutput::kPumpEvery;
    size_t i = 0;
    while (i < n) {
        if (i >= nextPump) {
            platform::PumpEvents();
            nextPump += ChunkedOutput::kPumpEvery;
        }
        if (p[i] < 0x80) {
            const size_t run = AsciiRunEnd(p, i + 1, n);
            std::memcpy(w, p + i, run - i);
            w += run - i;
            i = run;
            continue;
        }
        // Only two-byte codes are handled: a four-byte code's digit second byte fails the trail
        // test.
        if (i + 1 >= n || p[i] < 0x81 || p[i] > 0xFE || p[i + 1] < 0x40 || p[i + 1] > 0xFE)
            return std::nullopt;
        const uint32_t cp = tables->pairs[(p[i] - 0x81u) * kGbTrailCount + (p[i + 1] - 0x40u)];
        // 0 marks a code ICU does not read back as the same code point.
        if (cp == 0)
            return std::nullopt;
        // cp is at least 80 hex, since the table is filled from there, so UTF-8 needs two or three
        // bytes.
        if (cp < 0x800) {
            *w++ = static_cast<unsigned char>(0xC0 | cp >> 6);
        } else {
            *w++ = static_cast<unsigned char>(0xE0 | cp >> 12);
            *w++ = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        }
        *w++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        i += 2;
    }
    out.resize(static_cast<size_t>(w - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

} // namespace kc::text
