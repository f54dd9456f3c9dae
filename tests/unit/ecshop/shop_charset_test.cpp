// Which characters each kind of shop stores, and the text made of the others.
#include "ecshop/shop_charset.h"

#include "text/literal.h"

#include <gtest/gtest.h>

namespace kc::ecshop {
namespace {

using text::FromUtf8;

TEST(ShopCharset, EachShopKeepsWhatItsDatabaseStores)
{
    struct Case {
        const char* utf8;
        bool gbkStores;
        bool utf8Stores;
    } cases[] = {
        {"a", true, true},
        {"中", true, true},
        {"龍", true, true}, // traditional, in GBK
        {"한", false, true}, // Hangul: outside GBK, inside the Basic Multilingual Plane
        {"𠀀", false, false}, // beyond the Basic Multilingual Plane
        {"😀", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShopStoresCharacter(FromUtf8(c.utf8), false), c.gbkStores) << c.utf8;
        EXPECT_EQ(ShopStoresCharacter(FromUtf8(c.utf8), true), c.utf8Stores) << c.utf8;
    }
}

TEST(ShopCharset, PlainTextLosesTheCharacterAndHtmlCarriesAReference)
{
    std::string dropped;
    EXPECT_EQ(WithoutUnstorable(FromUtf8("a𠀀b한c😀"), false, &dropped), FromUtf8("abc"));
    EXPECT_EQ(dropped, FromUtf8("𠀀한😀"));
    EXPECT_EQ(WithoutUnstorable(FromUtf8("a𠀀b한c😀"), true, &dropped), FromUtf8("ab한c"));
    EXPECT_EQ(dropped, FromUtf8("𠀀😀"));
    EXPECT_EQ(WithoutUnstorable(FromUtf8("无损"), false, &dropped), FromUtf8("无损"));
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(WithUnstorableAsReferences(FromUtf8("<p>𠀀한</p>"), false), FromUtf8("<p>&#131072;&#54620;</p>"));
    EXPECT_EQ(WithUnstorableAsReferences(FromUtf8("<p>𠀀한</p>"), true), FromUtf8("<p>&#131072;한</p>"));
    // A cut sequence at the end is no character to turn: it stays for the shop to show as it will.
    EXPECT_EQ(WithUnstorableAsReferences(std::string("x\x95\x32"), true), std::string("x\x95\x32"));
}

} // namespace
} // namespace kc::ecshop
