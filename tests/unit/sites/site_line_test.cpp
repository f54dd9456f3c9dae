// Site lines applied to a record, and the copy of one site's options to another.
#include "sites/site_line.h"

#include "text/literal.h"

#include <gtest/gtest.h>

namespace {

using namespace kc::sites;

// A record whose checked fields differ from their defaults, so a kept value can be told from a
// reset one.
SiteConfig Base()
{
    SiteConfig site;
    site.domain = "old.example";
    site.user = "boss";
    site.password = "pw";
    site.adminDir = "admin";
    site.useHttps = true;
    site.fileFilter = "*.txt";
    site.articleQuota = 5;
    return site;
}

TEST(ApplySiteLine, EmptyFieldsKeepTheRecordsSettings)
{
    SiteConfig only = Base();
    // Only the domain field: the scheme and trailing slash are taken off, and every later field is
    // empty and keeps the record's value.
    ApplySiteLine(only, "http://new.example/");
    EXPECT_EQ(only.domain, "new.example");
    EXPECT_EQ(only.user, "boss");
    EXPECT_TRUE(only.useHttps);
    EXPECT_EQ(only.articleQuota, 5);

    SiteConfig none = Base();
    ApplySiteLine(none, "|u|p");
    EXPECT_EQ(none.domain, ""); // the domain is always applied
    EXPECT_EQ(none.user, "u");

    SiteConfig full = Base();
    // Seventeen fields and two more: the admin directory loses its outer slashes, x7 fails as the
    // quota, and 真 or 假 set the check boxes.
    ApplySiteLine(full, KC_TEXT("a.cn|u|p|1|/shop/admin/|code|假|/srv/a|*.htm|2|x7|0.25|1.5|真|真|假|3|extra|more"));
    EXPECT_EQ(full.siteEncoding, 1);
    EXPECT_EQ(full.adminDir, "shop/admin");
    EXPECT_EQ(full.securityCode, "code");
    EXPECT_FALSE(full.useHttps);
    EXPECT_EQ(full.articleDir, "/srv/a");
    EXPECT_EQ(full.fileEncoding, 2);
    EXPECT_EQ(full.articleQuota, 0); // unreadable numbers give 0
    EXPECT_FLOAT_EQ(full.intervalMin, 0.25f);
    EXPECT_FLOAT_EQ(full.intervalMax, 1.5f);
    EXPECT_TRUE(full.deleteAfter);
    EXPECT_TRUE(full.firstLineTitle);
    EXPECT_FALSE(full.paragraphTags);
    EXPECT_EQ(full.rewriteType, 3); // fields after the seventeenth are ignored
}

TEST(ApplySiteLine, OnlyTrueChecksABox)
{
    const struct {
        const char* field;
        bool https;
    } cases[] = {{"真", true}, {"假", false}, {"yes", false}, {"1", false}, {"", true /* kept */}};
    for (const auto& c : cases) {
        SiteConfig site = Base();
        // The case's text lands in the seventh field, the HTTPS box; the empty fields before it
        // keep Base's values.
        ApplySiteLine(site, KC_TEXT("d|u|p||||") + kc::text::FromUtf8(c.field));
        EXPECT_EQ(site.useHttps, c.https) << c.field;
    }
}

// The target keeps its login fields, HTTPS included, its category tree, ids and selection, and its
// unchecked mark; all else, such as quota 5 and the interval, comes from source.
TEST(CopySiteOptions, EverythingButLoginTreeAndCheckMark)
{
    SiteConfig source = Base();
    source.keywordsSource = "k";
    source.intervalMax = 3;
    source.categoryData = "source tree";
    source.categoryIds = "1";
    source.enabled = true;
    SiteConfig target;
    target.domain = "t.example";
    target.user = "t";
    target.password = "tp";
    target.siteEncoding = 1;
    target.adminDir = "dede";
    target.securityCode = "s";
    target.categoryData = "target tree";
    target.categoryIds = "9";
    target.categorySelected = 2;
    CopySiteOptions(source, target);
    EXPECT_EQ(target.keywordsSource, "k");
    EXPECT_FLOAT_EQ(target.intervalMax, 3);
    EXPECT_EQ(target.articleQuota, 5);
    EXPECT_EQ(target.domain, "t.example");
    EXPECT_EQ(target.user, "t");
    EXPECT_EQ(target.password, "tp");
    EXPECT_EQ(target.siteEncoding, 1);
    EXPECT_EQ(target.adminDir, "dede");
    EXPECT_EQ(target.securityCode, "s");
    EXPECT_FALSE(target.useHttps);
    EXPECT_EQ(target.categoryData, "target tree");
    EXPECT_EQ(target.categoryIds, "9");
    EXPECT_EQ(target.categorySelected, 2);
    EXPECT_FALSE(target.enabled);
}

} // namespace
