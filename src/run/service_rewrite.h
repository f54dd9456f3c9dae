// The rewrite step of the runs, through 5118's smart rewrite with the settings the service window saved.
#pragma once

#include "run/run_state.h"
#include "services/service_settings.h"

#include <mutex>

namespace kc::log {
class RunLog;
} // namespace kc::log

namespace kc::run {

// Holds the current rewrite settings; the window replaces them when its service settings change, while
// workers of a run read them.
class ServiceRewriter {
public:
    void Set(const services::ServiceSettings& settings);
    services::ServiceSettings Get() const;
    // The function a run calls for each article of a site whose rewrite type is 1; its lines go to log.
    RewriteFunction Function(log::RunLog& log);

private:
    mutable std::mutex m_mutex;
    services::ServiceSettings m_settings;
};

} // namespace kc::run
