// The run's rewrite step.
#include "run/service_rewrite.h"

#include "log/run_log.h"

namespace kc::run {

void ServiceRewriter::Set(const services::ServiceSettings& settings)
{
    const std::lock_guard lock(m_mutex);
    m_settings = settings;
}

services::ServiceSettings ServiceRewriter::Get() const
{
    const std::lock_guard lock(m_mutex);
    return m_settings;
}

RewriteFunction ServiceRewriter::Function(log::RunLog& log)
{
    // The function holds this and log by reference, so both must outlive every run that calls it.
    // Settings are copied on each call, so a Set between articles applies from the next article.
    return [this, &log](std::string& title, std::string& body, int site) {
        const services::ServiceSettings settings = Get();
        std::string lastAnswer;
        // A rewrite counts as done when the service call returns a non-empty text; lastAnswer is
        // not used afterwards.
        return !services::Call5118Rewrite(
            settings.rewrite, title, body, lastAnswer, site, [&log](const std::string& line, int n) {
                log.LogLine(line, n);
            }).empty();
    };
}

} // namespace kc::run
