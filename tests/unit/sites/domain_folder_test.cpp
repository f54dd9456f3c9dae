// The folder a site's domain names after its host, which two sites of one shop must agree on.
#include "sites/domain_folder.h"

#include <gtest/gtest.h>

namespace kc::sites {
namespace {

TEST(DomainFolder, IsThePathAfterTheHostWithoutSchemeOrSlashes)
{
    const struct {
        const char* domain;
        const char* folder;
    } cases[] = {
        {"shop.example.com", ""}, {"shop.example.com/", ""}, {"shop.example.com/cn/", "cn"},
        {"HTTPS://shop.example.com//cn/store//", "cn/store"}, {"http://127.0.0.1:8080/shop", "shop"},
        {"ftp://shop.example.com/cn", "shop.example.com/cn"}, // only the web's schemes are taken off
    };
    for (const auto& c : cases)
        EXPECT_EQ(DomainFolder(c.domain), c.folder) << c.domain;
}

} // namespace
} // namespace kc::sites
