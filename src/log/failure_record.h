// Keeping a shop's answer to a failed article submission on disk, for the failure viewer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::log {

// Where the failure viewer finds a run's last failed submission: the folder that holds its "更新失败.htm"
// (the run directory, or a dry run's own folder) and the label of the site that failed, empty when the run
// had no failed submission.
struct LastFailure {
    std::filesystem::path folder;
    std::string siteLabel;
};

// The first line of every failure page the program writes: a content security policy that lets nothing of the
// page run or load (no script, frame, form, plugin or remote picture), so a shop's answer opened in a browser is
// shown, never run. The page keeps its name; what follows the line is the answer byte for byte.
std::string_view FailurePageHeader();
// The page kept for an answer: the header line, then the answer as it came.
std::string FailurePage(std::string_view answerPage);
// The page kept for the program's own words when no answer came (which may quote a site's address): the
// header line and the text, HTML-escaped.
std::string OwnTextFailurePage(std::string_view text);
// What a failure page holds after its header (a page without one whole): what the viewer shows.
std::string_view AnswerOfFailurePage(std::string_view page);

// "登录失败.htm" in the run output directory (the run directory, unless a dry run sends it elsewhere): the answer to
// the last failed login, of whatever kind of site.
std::filesystem::path LoginFailurePagePath();
// Replaces that page with page: an answer (kept as FailurePage keeps it), or a page of the program's own words that
// already carries the header. Its UTF-8 charset declarations are rewritten to gb2312. Logins of several sites may
// fail at once; the file then holds one whole page, not a mix.
void KeepLoginFailurePage(std::string_view page);

// "更新失败.htm" in the run output directory (the run directory): the answer to the last failed submission.
std::filesystem::path UpdateFailurePagePath();
// "更新失败记录" in the run output directory: one page per site and title.
std::filesystem::path FailureRecordFolder();
// The file of one site and title in that folder: the cleaned site label and title + ".html".
std::filesystem::path FailureRecordPath(std::string_view siteLabel, std::string_view title);

// Writes the answer page (its UTF-8 charset declarations rewritten to gb2312, secrets hidden, as FailurePage
// keeps it) to the site's record file and to the last-failure page, both replaced, and names the site under
// "更新失败的域名用户" of section "失败信息" in the store when one is given (it reaches the file with the store's next
// save). Returns false when a page could not be written; the run goes on either way. The caller serialises calls (the
// run lock), since the last-failure page and the store are shared by every site. problem (when given) receives one line
// per page that could not be written.
bool WriteFailureRecord(std::string_view siteLabel, std::string_view title, std::string_view answerPage,
    config::ConfigStore* store, std::string* problem = nullptr);

} // namespace kc::log
