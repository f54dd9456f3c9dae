// Reading the article blocks of the tail insertion.
#include "articles/article_blocks.h"

#include "articles/article_source.h"
#include "articles/text_list.h"
#include "platform/event_pump.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "text/markers.h"
#include "text/native_path.h"
#include "text/text_encoding.h"
#include "text/user_text.h"

#include <filesystem>
#include <system_error>

namespace kc::articles {

namespace {

// The file's lines are joined again with CR LF and split at the separator. Each non-empty trimmed
// piece becomes a paragraph that starts with two full-width spaces.
void AppendBlocks(std::string_view path, std::string_view separator, std::vector<std::string>& blocks)
{
    std::string content;
    text::ReadUserTextFile(path, content);
    // The separator's line breaks are CR LF: a file saved with LF or CR breaks is split at them as well.
    std::string lines;
    for (const auto& line : SplitLines(content))
        lines.append(line).append("\r\n");
    for (const auto& piece : SplitAt(lines, separator)) {
        const std::string block = TrimSpaces(piece);
        if (!block.empty())
            blocks.push_back(KC_TEXT("<p>　　") + block + "</p>");
    }
}

} // namespace

std::string BlockSeparator(std::string_view setting)
{
    // The two characters backslash and n in the setting become CR LF. For example, "\n---\n" gives
    // CR LF, then "---", then CR LF. An empty result falls back to a single CR LF.
    std::string separator = text::ReplaceText(setting, "\\n", "\r\n");
    return separator.empty() ? std::string("\r\n") : separator;
}

int LoadArticleBlocks(sites::SiteConfig& site)
{
    const std::string separator = BlockSeparator(site.blockSeparator);
    site.tailInsertWords.clear();
    // Each line of the source is a folder or a file. Folders are scanned for .htm and .txt files.
    // A line that is neither, or whose status cannot be read, adds nothing.
    for (const auto& path : SplitLines(site.tailInsertSource)) {
        platform::PumpEvents();
        std::error_code error;
        const auto native = text::NativePath(path);
        if (std::filesystem::is_directory(native, error)) {
            std::vector<std::string> files;
            ArticleSource::ScanFolder(path, "*.htm|*.txt", files, true);
            for (const auto& file : files)
                AppendBlocks(file, separator, site.tailInsertWords);
        } else if (std::filesystem::is_regular_file(native, error)) {
            AppendBlocks(path, separator, site.tailInsertWords);
        }
    }
    // The count follows the rebuilt list, and the cache and the bag are reset to match it.
    site.tailInsertCount = static_cast<int32_t>(site.tailInsertWords.size());
    site.tailInsertCache = 0;
    site.tailInsertBag.Reset();
    return site.tailInsertCount;
}

} // namespace kc::articles
