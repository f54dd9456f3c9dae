// The failure record files and the settings key that names the last failed site.
#include "log/failure_record.h"

#include "config/config_store.h"
#include "http/answer_decoding.h"
#include "log/file_name_cleaning.h"
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "text/entities.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <mutex>
#include <string>

namespace kc::log {
namespace {

// Nothing may run or load: no script (inline event attributes included), frame, object, form target or base
// address; styles of the page itself and data: pictures are shown, so the page looks as the shop made it.
constexpr std::string_view kHeader
    = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'none'; "
      "object-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'; style-src 'unsafe-inline'; "
      "img-src data:\">\r\n";

bool WritePage(const std::filesystem::path& path, const std::string& page, std::string* problem)
{
    std::string why;
    if (platform::WritePrivateFile(path, page, &why))
        return true;
    // One line: the record and the last-failure page lie in the same folder and fail for the same reason.
    if (problem && problem->empty())
        *problem = KC_TEXT("无法写入失败记录：") + text::FromUtf8(why);
    return false;
}

} // namespace

std::string_view FailurePageHeader()
{
    return kHeader;
}

std::string FailurePage(std::string_view answerPage)
{
    std::string page(kHeader);
    page.append(answerPage);
    return page;
}

std::string OwnTextFailurePage(std::string_view text)
{
    return FailurePage(
        "<html><head><meta charset=\"gb2312\"></head><body><p>" + text::EscapeHtml(text) + "</p></body></html>");
}

std::string_view AnswerOfFailurePage(std::string_view page)
{
    return page.starts_with(kHeader) ? page.substr(kHeader.size()) : page;
}

std::filesystem::path LoginFailurePagePath()
{
    return platform::RunOutputDirectory() / text::NativePath(KC_TEXT("登录失败.htm"));
}

void KeepLoginFailurePage(std::string_view page)
{
    static std::mutex mutex;
    const std::string kept = page.starts_with(kHeader) ? std::string(page) : FailurePage(page);
    const std::lock_guard lock(mutex);
    platform::WritePrivateFile(LoginFailurePagePath(), http::PageCharsetToGb2312(kept));
}

std::filesystem::path UpdateFailurePagePath()
{
    return platform::RunOutputDirectory() / text::NativePath(KC_TEXT("更新失败.htm"));
}

std::filesystem::path FailureRecordFolder()
{
    return platform::RunOutputDirectory() / text::NativePath(KC_TEXT("更新失败记录"));
}

std::filesystem::path FailureRecordPath(std::string_view siteLabel, std::string_view title)
{
    std::string name(siteLabel);
    name.append(title);
    return FailureRecordFolder() / text::NativePath(BoundedFileName(CleanFileName(name), ".html"));
}

bool WriteFailureRecord(std::string_view siteLabel, std::string_view title, std::string_view answerPage,
    config::ConfigStore* store, std::string* problem)
{
    if (problem)
        problem->clear();
    // The page is the shop's answer, which may echo what was sent; no secret goes into the records. A page the
    // program made itself already has its header.
    const std::string answer = text::RedactSecrets(http::PageCharsetToGb2312(answerPage));
    const std::string page = answer.starts_with(kHeader) ? answer : FailurePage(answer);
    bool written = WritePage(FailureRecordPath(siteLabel, title), page, problem);
    written = WritePage(UpdateFailurePagePath(), page, problem) && written;
    if (store) {
        store->SelectSection(KC_TEXT("失败信息"));
        store->WriteText(KC_TEXT("更新失败的域名用户"), siteLabel);
    }
    return written;
}

} // namespace kc::log
