// Plain grey pictures in four formats, written directly: one colour needs only the smallest form of each.
#include "ecshop/sandbox/stand_in_picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kc::ecshop {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr std::uint8_t kGrey = 0xCC;

void PutBig16(std::string& out, unsigned value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void PutBig32(std::string& out, std::uint32_t value)
{
    PutBig16(out, value >> 16);
    PutBig16(out, value & 0xFFFF);
}

void PutLittle16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutLittle32(std::string& out, std::uint32_t value)
{
    PutLittle16(out, value & 0xFFFF);
    PutLittle16(out, value >> 16);
}

// Bits written most significant first (JPEG's order).
class MsbBits {
public:
    void Put(unsigned value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<std::uint8_t>((m_byte << 1) | ((value >> i) & 1u));
            if (++m_filled == 8)
                Flush();
        }
    }
    // Pads the last byte with one bits, as JPEG asks.
    std::string Finish()
    {
        while (m_filled != 0)
            Put(1, 1);
        return std::move(m_out);
    }

private:
    void Flush()
    {
        m_out += static_cast<char>(m_byte);
        if (m_byte == 0xFF)
            m_out += '\0'; // a 0xFF in entropy-coded data is followed by a stuffed zero
        m_byte = 0;
        m_filled = 0;
    }
    std::string m_out;
    std::uint8_t m_byte = 0;
    int m_filled = 0;
};

// Bits written least significant first (GIF's and WebP's order).
class LsbBits {
public:
    void Put(unsigned value, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_byte = static_cast<std::uint8_t>(m_byte | (((value >> i) & 1u) << m_filled));
            if (++m_filled == 8) {
                m_out += static_cast<char>(m_byte);
                m_byte = 0;
                m_filled = 0;
            }
        }
    }
    std::string Finish()
    {
        if (m_filled != 0)
            m_out += static_cast<char>(m_byte);
        m_filled = 0;
        m_byte = 0;
        return std::move(m_out);
    }

private:
    std::string m_out;
    std::uint8_t m_byte = 0;
    int m_filled = 0;
};

// Baseline grey-scale JPEG. Every 8x8 block is the same flat grey, so each holds only its DC coefficient:
// the first block codes it, every later one a difference of 0, and no block has an AC coefficient.
std::string Jpeg()
{
    std::string out = "\xFF\xD8";
    out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    // One quantisation table of ones.
    out += std::string("\xFF\xDB\x00\x43\x00", 5);
    out += std::string(64, '\x01');
    out += "\xFF\xC0";
    PutBig16(out, 11);
    out += '\x08';
    PutBig16(out, kHeight);
    PutBig16(out, kWidth);
    out += std::string("\x01\x01\x11\x00", 4);
    // DC table 0: two codes of two bits, "00" for a difference of category 0 and "01" for category 10.
    out += std::string("\xFF\xC4\x00\x15\x00", 5);
    out += std::string("\x00\x02", 2) + std::string(14, '\0') + std::string("\x00\x0A", 2);
    // AC table 0: one code of one bit, "0", for the end of a block.
    out += std::string("\xFF\xC4\x00\x14\x10", 5);
    out += std::string("\x01", 1) + std::string(15, '\0') + std::string("\x00", 1);
    out += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);

    // The DC coefficient of a flat block is 8 times its level less 128: 608 for the grey, category 10.
    constexpr int kDc = 8 * (kGrey - 128);
    MsbBits bits;
    const int blocks = (kWidth / 8) * (kHeight / 8);
    for (int block = 0; block < blocks; ++block) {
        if (block == 0) {
            bits.Put(0b01, 2);
            bits.Put(kDc, 10);
        } else {
            bits.Put(0b00, 2);
        }
        bits.Put(0, 1);
    }
    out += bits.Finish();
    out += "\xFF\xD9";
    return out;
}

void PngChunk(std::string& out, const char* type, const std::string& data)
{
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBig32(out,
        static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string Png()
{
    std::string out = "\x89PNG\r\n\x1A\n";
    std::string header;
    PutBig32(header, kWidth);
    PutBig32(header, kHeight);
    header += std::string("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace
    PngChunk(out, "IHDR", header);
    std::string rows;
    for (int y = 0; y < kHeight; ++y) {
        rows += '\0'; // filter: none
        rows += std::string(kWidth, static_cast<char>(kGrey));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return {};
    packed.resize(packedSize);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

// GIF's LZW over colour indexes, with the code size growing to 12 bits and the table cleared when it is full.
std::string LzwCodes(const std::vector<std::uint8_t>& pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    LsbBits bits;
    std::map<std::pair<int, std::uint8_t>, int> table;
    int next = end + 1;
    int width = minCodeSize + 1;
    bits.Put(static_cast<unsigned>(clear), width);
    int current = -1;
    for (const std::uint8_t pixel : pixels) {
        if (current < 0) {
            current = pixel;
            continue;
        }
        const auto found = table.find({current, pixel});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        bits.Put(static_cast<unsigned>(current), width);
        if (next < 4096) {
            table[{current, pixel}] = next++;
            if (next > (1 << width) && width < 12)
                ++width;
        } else {
            bits.Put(static_cast<unsigned>(clear), width);
            table.clear();
            next = end + 1;
            width = minCodeSize + 1;
        }
        current = pixel;
    }
    if (current >= 0)
        bits.Put(static_cast<unsigned>(current), width);
    // The reader adds an entry for that last code too, and widens its codes when that fills the width.
    if (next == (1 << width) && width < 12)
        ++width;
    bits.Put(static_cast<unsigned>(end), width);
    return bits.Finish();
}

std::string Gif()
{
    std::string out = "GIF89a";
    PutLittle16(out, kWidth);
    PutLittle16(out, kHeight);
    out += std::string("\x80\x00\x00", 3); // a global table of two colours
    out += std::string(3, static_cast<char>(kGrey));
    out += std::string(3, '\0');
    out += ',';
    PutLittle16(out, 0);
    PutLittle16(out, 0);
    PutLittle16(out, kWidth);
    PutLittle16(out, kHeight);
    out += '\0';
    constexpr int kMinCodeSize = 2;
    out += static_cast<char>(kMinCodeSize);
    const std::string codes
        = LzwCodes(std::vector<std::uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0), kMinCodeSize);
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t length = std::min<size_t>(255, codes.size() - at);
        out += static_cast<char>(length);
        out.append(codes, at, length);
    }
    out += '\0';
    out += ';';
    return out;
}

// Lossless WebP (VP8L) without transforms: each of the five prefix codes is a simple code of one symbol, which
// takes no bits per pixel, so the header is the whole picture.
std::string Webp()
{
    LsbBits bits;
    bits.Put(0x2F, 8); // signature
    bits.Put(kWidth - 1, 14);
    bits.Put(kHeight - 1, 14);
    bits.Put(0, 1); // no alpha
    bits.Put(0, 3); // version
    bits.Put(0, 1); // no transform
    bits.Put(0, 1); // no colour cache
    bits.Put(0, 1); // no meta prefix codes
    // Green, red, blue, alpha: one 8-bit symbol each; distance: one 1-bit symbol.
    for (const unsigned symbol : {unsigned{kGrey}, unsigned{kGrey}, unsigned{kGrey}, 0xFFu}) {
        bits.Put(1, 1); // simple code
        bits.Put(0, 1); // one symbol
        bits.Put(1, 1); // of 8 bits
        bits.Put(symbol, 8);
    }
    bits.Put(1, 1);
    bits.Put(0, 1);
    bits.Put(0, 1);
    bits.Put(0, 1);
    std::string data = bits.Finish();
    if (data.size() % 2 != 0)
        data += '\0';
    std::string out = "RIFF";
    PutLittle32(out, static_cast<std::uint32_t>(4 + 8 + data.size()));
    out += "WEBPVP8L";
    PutLittle32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    return out;
}

} // namespace

PictureType PictureTypeOfAddress(std::string_view url)
{
    url = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    const size_t slash = url.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    const size_t dot = name.rfind('.');
    std::string extension;
    if (dot != std::string_view::npos) {
        for (const char c : name.substr(dot + 1))
            extension += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (extension == "png")
        return PictureType::kPng;
    if (extension == "gif")
        return PictureType::kGif;
    if (extension == "webp")
        return PictureType::kWebp;
    return PictureType::kJpeg;
}

std::string StandInPicture(PictureType type)
{
    switch (type) {
    case PictureType::kPng:
        return Png();
    case PictureType::kGif:
        return Gif();
    case PictureType::kWebp:
        return Webp();
    case PictureType::kJpeg:
        break;
    }
    return Jpeg();
}

std::string StandInPictureFor(std::string_view url)
{
    return StandInPicture(PictureTypeOfAddress(url));
}

} // namespace kc::ecshop
