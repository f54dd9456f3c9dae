// The WordPress stand-in as a dry run's stand-in for a WordPress site: set up from the site's settings (its
// address, user and password, category tree), and the posts it received as the dry run reports them.
#pragma once

#include "backend/stand_in.h"
#include "wordpress/sandbox/wp_sandbox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kc::wordpress {

class WpStandIn : public backend::StandIn {
public:
    explicit WpStandIn(std::uint32_t seed);

    // The first site gives the address it answers as. Its password works as the login password and, where an
    // https site would offer application passwords, as an application password too, so the back end finds the
    // way in the real site would give it.
    void AddSite(const sites::SiteConfig& site, const std::vector<backend::CategoryItem>& categories) override;
    void Open() override;
    void Serve(const httplib::Request& request, httplib::Response& response) override;
    std::string BackEndPath() const override;
    std::string Description() const override;
    std::vector<backend::ReceivedArticle> Articles() const override;
    std::vector<backend::ReceivedPicture> Pictures() const override;

    const WpSandboxOptions& Options() const { return m_options; }
    const WpSandbox& Site() const { return *m_site; }

private:
    WpSandboxOptions m_options;
    bool m_laidOut = false;
    std::vector<std::vector<backend::CategoryItem>> m_categories; // each site's list (parents index into it)
    std::unique_ptr<WpSandbox> m_site;
};

} // namespace kc::wordpress
