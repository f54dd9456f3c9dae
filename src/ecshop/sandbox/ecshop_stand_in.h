// The sandbox shop as a stand-in for an EcShop site: set up from the site's settings (its encoding, back-end
// directory, administrators, security code and category tree), and what it received as the dry run reports it.
#pragma once

#include "backend/stand_in.h"
#include "ecshop/sandbox/sandbox_shop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kc::ecshop {

class EcShopStandIn : public backend::StandIn {
public:
    explicit EcShopStandIn(std::uint32_t seed);

    void AddSite(const sites::SiteConfig& site, const std::vector<backend::CategoryItem>& categories) override;
    void Open() override;
    void Serve(const httplib::Request& request, httplib::Response& response) override;
    std::string BackEndPath() const override;
    std::string Description() const override;
    std::vector<backend::ReceivedArticle> Articles() const override;
    std::vector<backend::ReceivedPicture> Pictures() const override;

    // The shop's settings as the sites laid them out, and the shop itself once open.
    const SandboxOptions& Options() const { return m_options; }
    const SandboxShop& Shop() const { return *m_shop; }

private:
    SandboxOptions m_options;
    bool m_laidOut = false;
    std::vector<std::vector<backend::CategoryItem>> m_categories; // each site's list (parents index into it)
    std::unique_ptr<SandboxShop> m_shop;
};

} // namespace kc::ecshop
