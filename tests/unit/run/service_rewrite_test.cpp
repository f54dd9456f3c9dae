// A whole run over a site set to the smart rewrite, through the service rewriter and a fake 5118 service:
// rewritten articles with the three log lines, and a failing service with skipping on.
#include "run_harness.h"

#include "run/service_rewrite.h"
#include "support/fake_text_services.h"
#include "text/literal.h"

#include <gtest/gtest.h>

namespace kc::run::testing {
namespace {

std::string U(const char* utf8)
{
    return text::FromUtf8(utf8);
}

TEST(ServiceRewrite, ARunPublishesWhatTheServiceRewroteAndLogsItsLines)
{
    kc::test::FakeTextServices fake;
    ASSERT_TRUE(fake.IsRunning());
    for (const bool keyRight : {true, false}) {
        RunHarness h;
        ServiceRewriter rewriter;
        services::ServiceSettings settings;
        settings.rewrite.apiKey = keyRight ? "k5118" : "wrong";
        settings.skipOnFailure = true;
        rewriter.Set(settings);
        h.SetOptions([](RunOptions& o) { o.skipOnRewriteFailure = true; });
        h.run->SetRewriter(rewriter.Function(h.log));
        sites::SiteConfig& site = h.AddSite(h.AddShop(), h.WriteArticles("a", 1, "alpha"));
        site.rewriteType = 1;
        h.Run();
        if (keyRight) {
            EXPECT_EQ(h.Received(0), std::vector<std::string>{U("改alpha01")});
            EXPECT_EQ(h.CountOf(1, U("正在调用5118智能原创..alpha01")), 1);
            EXPECT_EQ(h.CountOf(1, U("成功调用5118智能原创：改alpha01")), 1);
        } else {
            EXPECT_TRUE(h.Received(0).empty());
            EXPECT_EQ(h.CountStartingWith(1, U("无法调用5118智能原创：")), 1);
            EXPECT_EQ(h.CountOf(1, U("跳过更新：alpha01")), 1);
        }
    }
}

} // namespace
} // namespace kc::run::testing
