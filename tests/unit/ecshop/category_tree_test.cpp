// The category tree as stored, the click rules that check its items, and the whole read of a site's
// categories (two logins, three reads) against the sandbox shop and a shop without a list.
#include "client_test_helpers.h"
#include "config/item_list.h"
#include "ecshop/back_end_address.h"
#include "ecshop/category_tree.h"

#include <gtest/gtest.h>

namespace {

using namespace kc::ecshop;
using namespace kc::ecshop::testing;
using kc::config::TreeItem;

// Items of a tree: image 0 ordinary, 1 locked, with their check states.
std::vector<TreeItem> Tree(const std::vector<std::pair<int, int>>& imageAndCheck)
{
    // Each item is top level (parent -1), and its value is its 1-based position, so Tree({{0, 0},
    // {1, 2}}) gives values 1 and 2.
    std::vector<TreeItem> items;
    for (const auto& [image, check] : imageAndCheck) {
        TreeItem item;
        item.parent = -1;
        item.image = image;
        item.checkState = check;
        item.value = static_cast<int64_t>(items.size()) + 1;
        items.push_back(item);
    }
    return items;
}

std::vector<int64_t> Checks(const std::vector<TreeItem>& items)
{
    // Collects the check state of each item in order, so a whole tree can be compared with one
    // expected vector.
    std::vector<int64_t> checks;
    for (const TreeItem& item : items)
        checks.push_back(item.checkState);
    return checks;
}

TEST(CategoryTreeItems, StoredBytesGiveBackTheSameTree)
{
    // parent holds the position of the item one level up in this list, not its id: 深层 at depth 3
    // has parent 1, the position of 行业.
    const std::vector<CategoryItem> items = {
        {U("新闻 & 资讯[3]"), 3, 1, -1, 0, kCategoryChecked},
        {U("行业[4]"), 4, 2, 0, 0, kCategoryUnchecked},
        {U("深层[9]"), 9, 3, 1, 0, kCategoryChecked},
        {U("系统[7]"), 7, 1, -1, 1, kCategoryLocked},
    };
    const std::vector<TreeItem> tree = CategoryTreeItems(items);
    // Parents are shown open so the checked children can be seen.
    EXPECT_TRUE(tree[0].expanded);
    EXPECT_TRUE(tree[1].expanded);
    // The depth-3 leaf has no children and stays closed, even though it is checked.
    EXPECT_FALSE(tree[2].expanded);
    // The locked item keeps image 1 as its selected image as well.
    EXPECT_EQ(tree[3].selectedImage, 1);

    // The tree goes through its stored byte form and back; equality both as tree items and as
    // category items shows that nothing is lost, including names with a blank and '&'.
    const std::string bytes = kc::config::JoinTreeItems(tree);
    EXPECT_EQ(kc::config::SplitTreeItems(bytes), tree);
    EXPECT_EQ(CategoriesOfTree(kc::config::SplitTreeItems(bytes)), items);
}

TEST(CategoryIds, JoinAndSplit)
{
    // An empty list gives an empty string with no separator.
    EXPECT_EQ(JoinCategoryIds({}), "");
    EXPECT_EQ(JoinCategoryIds({3, 7, 12}), "3,7,12");
    // Splitting drops empty pieces, non-numbers, zero and negative ids, and a trailing comma; " 9"
    // with its leading blank still gives 9.
    const struct {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"", {}},
        {"3,7,12", {3, 7, 12}},
        {"3,,x,-4,0, 9", {3, 9}},
        {"5,", {5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCategoryIds(c.text), c.ids) << c.text;
}

TEST(ClickCategory, LoneMarkMovesShiftChecksTheRangeLockedStayLocked)
{
    // Short names for the three check states keep the rows of the case table aligned.
    constexpr int U0 = kCategoryUnchecked;
    constexpr int C1 = kCategoryChecked;
    constexpr int L2 = kCategoryLocked;
    // previous is both input and output: it goes in as the last clicked index and is expected to
    // come back as this click's index.
    const struct {
        const char* what;
        std::vector<int64_t> before;
        int index;
        bool shift;
        int previous;
        std::vector<int64_t> after;
    } cases[] = {
        {"no check: the clicked item is checked", {U0, U0, U0, U0}, 1, false, 0, {U0, C1, U0, U0}},
        {"one check moves", {U0, C1, U0, U0}, 3, false, 1, {U0, U0, U0, C1}},
        {"two checks stay as they are", {C1, C1, U0, U0}, 3, false, 0, {C1, C1, U0, U0}},
        {"a click on a locked item changes nothing", {U0, C1, U0, L2}, 3, false, 1, {U0, C1, U0, L2}},
        {"shift checks the range, both ends", {U0, C1, U0, U0, U0}, 4, true, 1, {U0, C1, C1, C1, C1}},
        {"shift upwards checks the same range", {U0, U0, U0, C1, U0}, 0, true, 3, {C1, C1, C1, C1, U0}},
        {"shift skips locked items", {U0, U0, L2, U0}, 3, true, 0, {C1, C1, L2, C1}},
        {"a previous index past a shorter tree", {U0, U0, U0}, 0, true, 40, {C1, C1, C1}},
    };
    for (const auto& c : cases) {
        // Each state builds a one-item tree and takes that item; a locked state also gets image 1,
        // so the item counts as locked.
        std::vector<TreeItem> items;
        for (int64_t check : c.before)
            items.push_back(Tree({{check == L2 ? 1 : 0, static_cast<int>(check)}})[0]);
        int previous = c.previous;
        ClickCategory(items, c.index, c.shift, previous);
        EXPECT_EQ(Checks(items), c.after) << c.what;
        // Every click in the table, even one that changes nothing (the locked item at 3), leaves
        // previous at the clicked index.
        EXPECT_EQ(previous, c.index) << c.what;
    }
    // An index outside the tree is no click.
    std::vector<TreeItem> items = Tree({{0, U0}});
    int previous = 0;
    // Index 5 is outside a one-item tree, so neither the checks nor previous change.
    ClickCategory(items, 5, true, previous);
    EXPECT_EQ(Checks(items), (std::vector<int64_t>{U0}));
    EXPECT_EQ(previous, 0);
}

TEST(SetCategoryChecks, ButtonsWorkOnOrdinaryItemsOnly)
{
    // The items are a checked ordinary item, two unchecked ordinary items, and a locked item
    // (image 1, state 2); every mode leaves the locked one at 2.
    const std::vector<TreeItem> tree = Tree({{0, 1}, {0, 0}, {1, 2}, {0, 0}});
    const struct {
        CategoryChecks mode;
        std::vector<int64_t> after;
    } cases[] = {
        {CategoryChecks::All, {1, 1, 2, 1}},
        {CategoryChecks::None, {0, 0, 2, 0}},
        {CategoryChecks::Invert, {0, 1, 2, 1}},
    };
    for (const auto& c : cases) {
        // Each mode works on a fresh copy, so the modes do not build on one another.
        std::vector<TreeItem> items = tree;
        SetCategoryChecks(items, c.mode);
        EXPECT_EQ(Checks(items), c.after);
    }
}

class ReadSiteCategoriesTest : public ::testing::TestWithParam<SandboxEncoding> { };

TEST_P(ReadSiteCategoriesTest, LogsInReadsAndKeepsMarks)
{
    SandboxOptions options;
    options.encoding = GetParam();
    options.demoData = false;
    SandboxShop shop(options);
    const int a = shop.AddCategory(U("新闻"));
    const int b = shop.AddCategory(U("行业"), a);
    // Made with kCategorySystem, c is read as locked, so it never counts as checked.
    const int c = shop.AddCategory(U("系统"), 0, kCategorySystem);
    ASSERT_TRUE(shop.Start());
    RunDirectoryScope runDirectory;

    kc::sites::SiteConfig site = SiteFor(shop);
    std::vector<int> retries;
    // Of the kept marks, b is still checked, c is locked, and 99 is no longer in the shop; the
    // retry callback is never asked because the first read succeeds.
    const CategoryRead read = ReadSiteCategories(site, {b, c, 99}, [&](int attempt) {
        retries.push_back(attempt);
        return true;
    });
    ASSERT_EQ(read.outcome, CategoryReadOutcome::Read);
    EXPECT_TRUE(retries.empty());
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(CheckedCategoryIds(read.items), (std::vector<int>{b}));

    // StoreCategories resets a selection past the three stored items to 0, and stores only b as an
    // id because c is locked.
    site.categorySelected = 5; // past the new tree
    StoreCategories(site, read.items);
    EXPECT_EQ(site.categoryIds, std::to_string(b));
    EXPECT_EQ(site.categorySelected, 0);
    EXPECT_EQ(CategoriesOfTree(kc::config::SplitTreeItems(site.categoryData)), read.items);

    // A wrong password: two logins, no read, the shop's answer kept for the viewer.
    kc::sites::SiteConfig stranger = SiteFor(shop);
    stranger.password = "wrong";
    // Clearing first means only the requests of the failed read are counted below.
    shop.ClearRequests();
    EXPECT_EQ(ReadSiteCategories(stranger, {}).outcome, CategoryReadOutcome::LoginFailed);
    size_t logins = 0;
    for (const SandboxRequest& request : shop.Requests()) {
        // No request may reach the list page, and exactly two go to the login page.
        EXPECT_EQ(request.target.find("articlecat.php"), std::string::npos);
        logins += request.target.find("privilege.php") != std::string::npos;
    }
    EXPECT_EQ(logins, 2u);
    EXPECT_TRUE(std::filesystem::exists(LoginFailurePagePath()));
}

INSTANTIATE_TEST_SUITE_P(
    Flavours, ReadSiteCategoriesTest, ::testing::Values(SandboxEncoding::kGbk, SandboxEncoding::kUtf8), FlavourName);

TEST(ReadSiteCategories, ALoggedInShopWithoutAListIsReadThreeTimes)
{
    kc::test::FakeHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    // The login page answers in a way that lets the read go on to the list, since the outcome is
    // NoList rather than LoginFailed.
    server.On("/admin/privilege.php", Page("<html><title>ECSHOP 管理中心</title></html>"));
    server.On("/admin/articlecat.php", Page("<html><body>maintenance</body></html>"));
    RunDirectoryScope runDirectory;

    kc::sites::SiteConfig site = SiteAt(server.BaseUrl());
    std::vector<int> retries;
    EXPECT_EQ(ReadSiteCategories(site, {},
                  [&](int attempt) {
                      retries.push_back(attempt);
                      return true;
                  })
                  .outcome,
        CategoryReadOutcome::NoList);
    // The callback receives the attempt numbers 1, 2 and 3 in turn before the read gives up.
    EXPECT_EQ(retries, (std::vector<int>{1, 2, 3}));

    // A retry told to stop ends the read there.
    server.ClearRequests();
    retries.clear();
    EXPECT_EQ(ReadSiteCategories(site, {},
                  [&](int attempt) {
                      retries.push_back(attempt);
                      return false;
                  })
                  .outcome,
        CategoryReadOutcome::NoList);
    // A callback that returns false on attempt 1 stops the read, so the list page is requested
    // only once.
    EXPECT_EQ(retries, (std::vector<int>{1}));
    size_t reads = 0;
    for (const kc::test::RecordedRequest& request : server.Requests())
        reads += request.path == "/admin/articlecat.php";
    EXPECT_EQ(reads, 1u);
}

} // namespace
