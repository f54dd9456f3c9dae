// The run-wide shared lists and the run lock.
#include "articles/run_context.h"

#include "articles/text_list.h"
#include "log/run_log.h"
#include "sites/site_config.h"

#include <algorithm>
#include <utility>

namespace kc::articles {

namespace {

// References to the five fields that make up one list in the site record, so every ListSource goes
// through one code path in LoadListSource, ListItem and DrawListItem; it binds references, so it
// must not outlive the record it came from.
struct ListFields {
    const std::string& source;
    std::vector<std::string>& lines;
    int32_t& count;
    int32_t& cache;
    sites::ShuffleBag& bag;
};

// Each list kind maps to its own fields; kTitleKeywords, and any value outside the enum, falls out
// of the switch to the title keyword fields after it, so every path returns a value.
ListFields FieldsOf(sites::SiteConfig& site, ListSource which)
{
    switch (which) {
    case ListSource::kKeywords:
        return {site.keywordsSource, site.keywords, site.keywordsCount, site.keywordsCache, site.keywordsBag};
    case ListSource::kGoods:
        return {site.goodsSource, site.goods, site.goodsCount, site.goodsCache, site.goodsBag};
    case ListSource::kAuthors:
        return {site.authorsSource, site.authors, site.authorsCount, site.authorsCache, site.authorsBag};
    case ListSource::kBodyKeywords:
        return {site.bodyInsertSource, site.bodyInsertWords, site.bodyInsertCount, site.bodyInsertCache,
            site.bodyInsertBag};
    case ListSource::kTailKeywords:
        return {site.tailInsertSource, site.tailInsertWords, site.tailInsertCount, site.tailInsertCache,
            site.tailInsertBag};
    case ListSource::kTitleKeywords:
        break;
    }
    return {site.titleInsertSource, site.titleInsertWords, site.titleInsertCount, site.titleInsertCache,
        site.titleInsertBag};
}

// Only the record's fields are touched, never written: the const view of FieldsOf.
ListFields FieldsOf(const sites::SiteConfig& site, ListSource which)
{
    // The returned references are still writable; ListItem, the only const caller here, only reads
    // through them.
    return FieldsOf(const_cast<sites::SiteConfig&>(site), which);
}

// Checks a 1-based position: 0 and negatives fail before the cast, so a negative never turns into
// a huge size_t; with size 3, position 3 passes and 4 fails.
bool IsIndex(int32_t position, size_t size)
{
    return position >= 1 && static_cast<size_t>(position) <= size;
}

} // namespace

// Both pointers may be null; StopRequested and LogLine check for that before each use.
RunContext::RunContext(const std::atomic<bool>* stopFlag, log::RunLog* log)
    : m_stopFlag(stopFlag)
    , m_log(log)
{
}

bool RunContext::StopRequested() const
{
    return m_stopFlag != nullptr && m_stopFlag->load();
}

void RunContext::LogLine(std::string_view message, int site) const
{
    if (m_log != nullptr)
        m_log->LogLine(message, site);
}

void RunContext::LoadListSource(sites::SiteConfig& site, ListSource which)
{
    ListFields fields = FieldsOf(site, which);
    // The bag is reset before the count changes, so draws start over for the new list rather than
    // going on from the old one.
    fields.bag.Reset();
    // When the setting names no existing file, the setting text is the list itself; cache index 0
    // tells ListItem to read the record's own lines without taking the lock.
    if (!NamesExistingPath(fields.source)) {
        fields.lines = SplitLines(fields.source);
        fields.count = static_cast<int32_t>(fields.lines.size());
        fields.cache = 0;
        return;
    }
    // The lock is taken only for the shared cache part; the inline branch above touches only the
    // site record.
    const Guard guard(*this);
    // A cached list keeps no lines in the record: ListItem reads them from m_listFiles through the
    // cache index.
    fields.lines.clear();
    // Paths are compared as exact text, so two spellings of one file get two entries; the index
    // stored is i + 1, so the first cached file is 1 and 0 stays free for none.
    for (size_t i = 0; i < m_listFiles.size(); ++i) {
        if (m_listFiles[i].path == fields.source) {
            fields.count = static_cast<int32_t>(m_listFiles[i].lines.size());
            fields.cache = static_cast<int32_t>(i + 1);
            return;
        }
    }
    // The file is read once per run per path; the new entry's index is the vector's size after the
    // push.
    m_listFiles.push_back({fields.source, ReadListFile(fields.source)});
    fields.count = static_cast<int32_t>(m_listFiles.back().lines.size());
    fields.cache = static_cast<int32_t>(m_listFiles.size());
}

std::string RunContext::ListItem(const sites::SiteConfig& site, ListSource which, int32_t i) const
{
    const ListFields fields = FieldsOf(site, which);
    // No lock is needed here: the lines belong to the site record, not to the shared cache.
    if (fields.cache == 0)
        return IsIndex(i, fields.lines.size()) ? fields.lines[static_cast<size_t>(i - 1)] : std::string();
    const Guard guard(*this);
    // A cache index that no longer fits the list (for example after Clear) yields empty text
    // instead of reading outside it.
    if (!IsIndex(fields.cache, m_listFiles.size()))
        return {};
    const auto& lines = m_listFiles[static_cast<size_t>(fields.cache - 1)].lines;
    return IsIndex(i, lines.size()) ? lines[static_cast<size_t>(i - 1)] : std::string();
}

// The method is const because the bag it advances lives in the site record, not in the context.
std::string RunContext::DrawListItem(sites::SiteConfig& site, ListSource which) const
{
    ListFields fields = FieldsOf(site, which);
    // An empty list returns before drawing, so Draw is never asked for a range from 1 to 0.
    if (fields.count <= 0)
        return {};
    return ListItem(site, which, fields.bag.Draw(1, fields.count));
}

size_t RunContext::ListFileCount() const
{
    const Guard guard(*this);
    return m_listFiles.size();
}

int32_t RunContext::FindArticleGroup(std::string_view folder) const
{
    const Guard guard(*this);
    // Linear search on the exact folder text; the result is 1-based to match site.articleGroup.
    for (size_t i = 0; i < m_articleGroups.size(); ++i)
        if (m_articleGroups[i].folder == folder)
            return static_cast<int32_t>(i + 1);
    return 0;
}

int32_t RunContext::AddArticleGroup(std::string_view folder)
{
    const Guard guard(*this);
    // A new group starts with no files and 0 references until FillArticleGroup sets them.
    m_articleGroups.push_back({std::string(folder), {}, {}, 0});
    return static_cast<int32_t>(m_articleGroups.size());
}

void RunContext::FillArticleGroup(int32_t group, std::vector<std::string> files)
{
    const Guard guard(*this);
    if (!IsIndex(group, m_articleGroups.size()))
        return;
    ArticleGroup& entry = m_articleGroups[static_cast<size_t>(group - 1)];
    // The used flags are sized from files before files is moved away; after the move the parameter
    // would be empty and the flags would not match.
    entry.used.assign(files.size(), false);
    entry.files = std::move(files);
    entry.references = 1;
    // Reservations made before the scan are applied again, because the assign above cleared every
    // mark.
    ApplyFileReservations(entry);
}

// Callers already hold the lock; only files in the reserved set are marked, the rest keep the
// false set by FillArticleGroup.
void RunContext::ApplyFileReservations(ArticleGroup& group)
{
    if (m_reservedFiles.empty())
        return;
    for (size_t i = 0; i < group.files.size(); ++i) {
        if (m_reservedFiles.contains(group.files[i]))
            group.used[i] = true;
    }
}

// Every matching entry in every group is set, so a file listed in two folders' groups changes in
// both; callers hold the lock.
void RunContext::MarkFileInGroups(std::string_view path, bool used)
{
    for (ArticleGroup& group : m_articleGroups) {
        for (size_t i = 0; i < group.files.size(); ++i) {
            if (group.files[i] == path)
                group.used[i] = used;
        }
    }
}

void RunContext::ReserveArticleFile(std::string path)
{
    const Guard guard(*this);
    // The path is moved into the set, so the set's own copy (*entry) is used afterwards; a
    // duplicate reservation is not added and marks nothing.
    const auto [entry, added] = m_reservedFiles.insert(std::move(path));
    if (added)
        MarkFileInGroups(*entry, true);
}

void RunContext::ReleaseArticleFile(std::string_view path)
{
    const Guard guard(*this);
    // Only a path that was really reserved is unmarked; each matching entry in every group is then
    // set to false, whatever marked it.
    if (m_reservedFiles.erase(std::string(path)) > 0)
        MarkFileInGroups(path, false);
}

bool RunContext::IsArticleFileReserved(std::string_view path) const
{
    const Guard guard(*this);
    return m_reservedFiles.contains(std::string(path));
}

int32_t RunContext::JoinArticleGroup(int32_t group)
{
    const Guard guard(*this);
    // A bad position returns 0, the same as a group with no files.
    if (!IsIndex(group, m_articleGroups.size()))
        return 0;
    ArticleGroup& entry = m_articleGroups[static_cast<size_t>(group - 1)];
    ++entry.references;
    return static_cast<int32_t>(entry.files.size());
}

int32_t RunContext::ArticleGroupSize(int32_t group) const
{
    const Guard guard(*this);
    return IsIndex(group, m_articleGroups.size())
        ? static_cast<int32_t>(m_articleGroups[static_cast<size_t>(group - 1)].files.size())
        : 0;
}

void RunContext::LeaveArticleGroup(const sites::SiteConfig& site)
{
    const Guard guard(*this);
    if (!IsIndex(site.articleGroup, m_articleGroups.size()))
        return;
    ArticleGroup& entry = m_articleGroups[static_cast<size_t>(site.articleGroup - 1)];
    // When the last reference goes, the count is held at 0 and the lists are emptied, but the
    // group itself stays so the positions of later groups do not shift; for example references 1
    // becomes 0 and files are cleared.
    if (--entry.references < 1) {
        entry.references = 0;
        entry.files.clear();
        entry.used.clear();
    }
}

std::string RunContext::UnusedArticleEntry(int32_t group, int32_t pick) const
{
    const Guard guard(*this);
    if (!IsIndex(group, m_articleGroups.size()))
        return {};
    const ArticleGroup& entry = m_articleGroups[static_cast<size_t>(group - 1)];
    // An entry marked used and a pick outside the list both give empty text, so callers cannot
    // tell the two apart by the result.
    if (!IsIndex(pick, entry.files.size()) || entry.used[static_cast<size_t>(pick - 1)])
        return {};
    return entry.files[static_cast<size_t>(pick - 1)];
}

bool RunContext::SetArticleUsed(int32_t group, int32_t pick, bool used)
{
    const Guard guard(*this);
    if (!IsIndex(group, m_articleGroups.size()))
        return false;
    ArticleGroup& entry = m_articleGroups[static_cast<size_t>(group - 1)];
    if (!IsIndex(pick, entry.files.size()))
        return false;
    entry.used[static_cast<size_t>(pick - 1)] = used;
    return true;
}

RunContext::ArticleGroup RunContext::ArticleGroupAt(int32_t group) const
{
    const Guard guard(*this);
    return IsIndex(group, m_articleGroups.size()) ? m_articleGroups[static_cast<size_t>(group - 1)] : ArticleGroup{};
}

size_t RunContext::ArticleGroupCount() const
{
    const Guard guard(*this);
    return m_articleGroups.size();
}

void RunContext::PrepareCustomTitles(sites::SiteConfig& site)
{
    site.customTitlesBag.Reset();
    site.customTitleCursor = 0;
    // The file check is made before the lock is taken; the bag and cursor reset above change only
    // the site record.
    const bool file = NamesExistingPath(site.customTitlesSource);
    const Guard guard(*this);
    TitleGroup group;
    if (file) {
        // A site naming a file already loaded joins that group and returns early, sharing its
        // lines and marks with the other sites.
        for (size_t i = 0; i < m_titleGroups.size(); ++i) {
            if (m_titleGroups[i].path == site.customTitlesSource) {
                site.titleGroup = static_cast<int32_t>(i + 1);
                site.customTitlesCount = static_cast<int32_t>(m_titleGroups[i].lines.size());
                return;
            }
        }
        group.path = site.customTitlesSource;
        // Only a file-backed group records how its file was written; an inline group keeps the
        // default format.
        group.lines = ReadListFile(site.customTitlesSource, &group.format);
    } else {
        group.lines = SplitLines(site.customTitlesSource);
    }
    group.key = TitleSourceKey(site);
    // The reserved and usedUp flags are kept parallel to lines and start cleared.
    group.reserved.assign(group.lines.size(), false);
    group.usedUp.assign(group.lines.size(), false);
    // Reservations are applied before the push because ReserveTitle only walks groups already in
    // m_titleGroups.
    ApplyTitleReservations(group);
    m_titleGroups.push_back(std::move(group));
    site.titleGroup = static_cast<int32_t>(m_titleGroups.size());
    site.customTitlesCount = static_cast<int32_t>(m_titleGroups.back().lines.size());
}

std::string RunContext::TitleSourceKey(const sites::SiteConfig& site)
{
    // For a site with an inline list labelled X the key is "\n" followed by X.
    return NamesExistingPath(site.customTitlesSource) ? site.customTitlesSource
                                                      : InlineTitleSourceKey(sites::SiteLabel(site));
}

std::string RunContext::InlineTitleSourceKey(std::string_view siteLabel)
{
    // No file path holds a line break, so the two kinds of key never meet.
    return "\n" + std::string(siteLabel);
}

// A reservation takes one free line of the title as it stands.
void RunContext::ReserveLine(TitleGroup& group, const std::string& title)
{
    // Only the first line equal to the title is taken; a line already marked no longer equals the
    // bare title, so a title listed twice needs two reservations to mark both lines.
    for (size_t i = 0; i < group.lines.size(); ++i) {
        if (group.lines[i] == title) {
            group.lines[i] = std::string(kUsedTitleMark) + title;
            group.reserved[i] = true;
            return;
        }
    }
}

void RunContext::ApplyTitleReservations(TitleGroup& group)
{
    // Each stored reservation marks one more line, so duplicates in m_reservedTitles mark
    // duplicate lines.
    for (const auto& [key, title] : m_reservedTitles) {
        if (key == group.key)
            ReserveLine(group, title);
    }
}

void RunContext::ReserveTitle(std::string sourceKey, std::string title)
{
    const Guard guard(*this);
    // The pair is stored first, and the stored copy is then used, because both arguments have been
    // moved from.
    m_reservedTitles.emplace_back(std::move(sourceKey), std::move(title));
    const auto& [key, reserved] = m_reservedTitles.back();
    for (TitleGroup& group : m_titleGroups) {
        if (group.key == key)
            ReserveLine(group, reserved);
    }
}

void RunContext::ReleaseTitle(std::string_view sourceKey, std::string_view title)
{
    const Guard guard(*this);
    // Only one matching reservation is removed, even when the same title was reserved twice.
    const auto found = std::find_if(m_reservedTitles.begin(), m_reservedTitles.end(),
        [&](const auto& entry) { return entry.first == sourceKey && entry.second == title; });
    if (found == m_reservedTitles.end())
        return;
    m_reservedTitles.erase(found);
    const std::string marked = std::string(kUsedTitleMark) + std::string(title);
    for (TitleGroup& group : m_titleGroups) {
        if (group.key != sourceKey)
            continue;
        for (size_t i = 0; i < group.lines.size(); ++i) {
            // Only a line marked for a reservation is restored; a line carrying the mark with
            // reserved false is left as it is.
            if (group.reserved[i] && group.lines[i] == marked) {
                group.lines[i] = std::string(title);
                group.reserved[i] = false;
                break;
            }
        }
    }
}

int32_t RunContext::UseUpReservedTitle(std::string_view sourceKey, std::string_view title)
{
    const Guard guard(*this);
    const auto found = std::find_if(m_reservedTitles.begin(), m_reservedTitles.end(),
        [&](const auto& entry) { return entry.first == sourceKey && entry.second == title; });
    // The reservation is dropped if present, but the search for a reserved line goes on either
    // way.
    if (found != m_reservedTitles.end())
        m_reservedTitles.erase(found);
    const std::string marked = std::string(kUsedTitleMark) + std::string(title);
    int32_t usedIn = 0;
    for (size_t g = 0; g < m_titleGroups.size(); ++g) {
        TitleGroup& group = m_titleGroups[g];
        if (group.key != sourceKey)
            continue;
        for (size_t i = 0; i < group.lines.size(); ++i) {
            if (group.reserved[i] && group.lines[i] == marked) {
                group.reserved[i] = false;
                group.usedUp[i] = true;
                // The line keeps its mark; usedIn ends as the last group of that source in which a
                // line was used up.
                usedIn = static_cast<int32_t>(g + 1);
                break;
            }
        }
    }
    return usedIn;
}

void RunContext::UseUpTitle(int32_t group, int32_t i)
{
    const Guard guard(*this);
    if (!IsIndex(group, m_titleGroups.size()))
        return;
    TitleGroup& entry = m_titleGroups[static_cast<size_t>(group - 1)];
    // A position outside the group is ignored without any report.
    if (IsIndex(i, entry.lines.size()))
        entry.usedUp[static_cast<size_t>(i - 1)] = true;
}

std::string RunContext::TitleLine(int32_t group, int32_t i) const
{
    const Guard guard(*this);
    if (!IsIndex(group, m_titleGroups.size()))
        return {};
    const auto& lines = m_titleGroups[static_cast<size_t>(group - 1)].lines;
    return IsIndex(i, lines.size()) ? lines[static_cast<size_t>(i - 1)] : std::string();
}

bool RunContext::SetTitleLine(int32_t group, int32_t i, std::string line)
{
    const Guard guard(*this);
    if (!IsIndex(group, m_titleGroups.size()))
        return false;
    auto& lines = m_titleGroups[static_cast<size_t>(group - 1)].lines;
    if (!IsIndex(i, lines.size()))
        return false;
    lines[static_cast<size_t>(i - 1)] = std::move(line);
    return true;
}

std::string RunContext::UnusedCustomTitles(const sites::SiteConfig& site) const
{
    return UnusedTitlesOfGroup(site.titleGroup);
}

std::string RunContext::TitleGroupPath(int32_t group) const
{
    const Guard guard(*this);
    return IsIndex(group, m_titleGroups.size()) ? m_titleGroups[static_cast<size_t>(group - 1)].path : std::string();
}

std::string RunContext::UnusedTitlesOfGroup(int32_t titleGroup) const
{
    const Guard guard(*this);
    std::string text;
    if (!IsIndex(titleGroup, m_titleGroups.size()))
        return text;
    const TitleGroup& group = m_titleGroups[static_cast<size_t>(titleGroup - 1)];
    bool first = true;
    for (size_t i = 0; i < group.lines.size(); ++i) {
        if (group.usedUp[i])
            continue;
        std::string_view line = group.lines[i];
        // The mark is stripped, so a title still in use is written back as plain text; for lines
        // "A", "{#}B", "C" with C used up the result is "A\r\nB", with no trailing break.
        if (line.starts_with(kUsedTitleMark))
            line.remove_prefix(kUsedTitleMark.size());
        if (!first)
            text += "\r\n";
        text += line;
        first = false;
    }
    return text;
}

text::TextFileFormat RunContext::CustomTitlesFormat(const sites::SiteConfig& site) const
{
    return TitleGroupFormat(site.titleGroup);
}

text::TextFileFormat RunContext::TitleGroupFormat(int32_t group) const
{
    const Guard guard(*this);
    // A position outside the list yields the default format.
    return IsIndex(group, m_titleGroups.size()) ? m_titleGroups[static_cast<size_t>(group - 1)].format
                                                : text::TextFileFormat{};
}

std::vector<std::string> RunContext::TitleGroupLines(int32_t group) const
{
    const Guard guard(*this);
    return IsIndex(group, m_titleGroups.size()) ? m_titleGroups[static_cast<size_t>(group - 1)].lines
                                                : std::vector<std::string>();
}

size_t RunContext::TitleGroupCount() const
{
    const Guard guard(*this);
    return m_titleGroups.size();
}

void RunContext::Clear()
{
    const Guard guard(*this);
    // Group entries are removed, so the cache and group indexes that sites kept from this run no
    // longer match; the IsIndex checks then return empty results for them.
    m_listFiles.clear();
    m_articleGroups.clear();
    m_titleGroups.clear();
    m_reservedFiles.clear();
    m_reservedTitles.clear();
}

} // namespace kc::articles
