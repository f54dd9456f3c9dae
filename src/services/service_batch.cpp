// One file of the batch: read, run, written beside it.
#include "services/service_batch.h"

#include "text/char_helpers.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <filesystem>

namespace kc::services {

std::string SafeFileName(std::string_view title)
{
    // File names are limited to 255 bytes on disk, where the name is UTF-8: a character of two internal bytes
    // takes three there, one of four takes four. Room is left for " (n)" and the extension.
    constexpr size_t kMostNativeBytes = 200;
    std::string name;
    size_t nativeBytes = 0;
    for (size_t pos = 0; pos < title.size();) {
        const size_t length = std::max<size_t>(1, text::CharLength(title, pos));
        nativeBytes += length == 2 ? 3 : length;
        if (nativeBytes > kMostNativeBytes)
            break;
        const auto c = static_cast<unsigned char>(title[pos]);
        const bool refused = length == 1
            && (c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(title[pos]) != std::string_view::npos);
        name += refused ? std::string("_") : std::string(title.substr(pos, length));
        pos += length;
    }
    while (!name.empty() && (name.front() == ' ' || name.front() == '.'))
        name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    return name.empty() ? KC_TEXT("未命名") : name;
}

BatchFileResult ProcessBatchFile(
    const std::string& path, TextService service, const ServiceCredentials& credentials, std::set<std::string>* written)
{
    BatchFileResult result;
    int encoding = text::kEncodingAuto;
    result.body = text::LoadText(path, text::kEncodingAuto, &encoding);
    const std::filesystem::path file = text::NativePath(path);
    result.title = text::InternalPath(file.stem());
    const std::string extension = text::InternalPath(file.extension());
    const std::string returned = RunTextService(service, credentials, result.title, result.body, result.lastAnswer);
    if (returned.empty())
        return result;
    const std::filesystem::path folder = file.parent_path() / text::NativePath(ServiceFolderName(service));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string name = SafeFileName(result.title);
    std::string output = text::InternalPath(folder / text::NativePath(name + extension));
    for (int copy = 2; written && written->count(output) != 0; ++copy)
        output = text::InternalPath(folder / text::NativePath(name + " (" + std::to_string(copy) + ")" + extension));
    // A detected GBK file is written as GBK; the others keep their encoding, with a byte-order mark.
    result.written
        = text::SaveText(output, result.body, encoding == text::kEncodingAuto ? text::kEncodingGbk : encoding);
    if (result.written) {
        result.outputPath = output;
        if (written)
            written->insert(output);
    }
    return result;
}

} // namespace kc::services
