// Finding elements in pages and bodies, and reading and writing attribute values.
#include "text/html_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using kc::text::HtmlReader;

// Holds the arguments of one FindElement call. attrName and attrValue filter the match when set.
// inner asks for the text between the start and end tags instead of the whole element. ignoreCase
// applies to the tag name.
struct FindCase {
    const char* what;
    std::string html;
    std::string tag;
    std::string attrName;
    std::string attrValue;
    bool inner;
    bool ignoreCase;
    std::string expected;
    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.what; }
};

class HtmlFindElement : public ::testing::TestWithParam<FindCase> { };

// FindElement returns the first match's text, or an empty string when nothing matches.
TEST_P(HtmlFindElement, ReturnsTheFirstMatch)
{
    const FindCase& c = GetParam();
    HtmlReader reader;
    // Filters match whole names and whole values in any quoting, without regard to case. An empty
    // attrValue asks only for a non-empty value, so src="" is passed over.
    EXPECT_EQ(reader.FindElement(c.html, c.tag, c.attrName, c.attrValue, c.inner, c.ignoreCase), c.expected) << c.what;
}

// The first div holds a div of its own, so finding its end needs nesting depth: the first </div>
// closes the inner one.
const std::string kNested = "<p>x</p><div id=\"a\"><div>in</div>tail</div><div>2</div>";
// Two tables, so a filter on id has to pass over the first one.
const std::string kTables = "<table class=\"x\"><tr><td>1</td></tr></table>"
                            "<table cellpadding=\"3\" id=\"list-table\"><tr><td>2</td></tr></table>";

// Traced on kNested: depth is 1 at <div id="a">, 2 at the inner div, 1 after the first </div> and
// 0 after the second, so "tail" is in the result and the last div is not. A self-closing <div/>
// leaves the depth alone. When depth never returns to 0, the start tag alone is returned, though
// an unclosed element's inner text runs to the end. A tag name must end at whitespace, '>' or '/',
// so a does not match abbr. Twelve spaces before '=' leave two, since at most ten go on each side.
INSTANTIATE_TEST_SUITE_P(Boundaries, HtmlFindElement,
    ::testing::Values(FindCase{"nested div returned whole", kNested, "div", "", "", false, true,
                          "<div id=\"a\"><div>in</div>tail</div>"},
        FindCase{"inner of nested div", kNested, "div", "", "", true, true, "<div>in</div>tail"},
        FindCase{"self-closing div does not count as nesting", "<div><div/>x</div>y</div>", "div", "", "", false, true,
            "<div><div/>x</div>"},
        FindCase{"self-closing img is its start tag", "<p><img src=\"a.png\" /></p>", "img", "", "", false, true,
            "<img src=\"a.png\" />"},
        FindCase{
            "unclosed img is its start tag", "<img src=a.png><p>t</p>", "img", "", "", false, true, "<img src=a.png>"},
        FindCase{
            "unbalanced nesting leaves the start tag", "<div a><div b></div>", "div", "", "", false, true, "<div a>"},
        FindCase{"content of an unclosed element runs to the end", "<html><body><p>a</p>", "body", "", "", true, true,
            "<p>a</p>"},
        FindCase{"self-closing element has no content", "<br/>x", "br", "", "", true, true, ""},
        FindCase{
            "ignore case finds capitals", "<DIV Class=x>t</Div>", "div", "", "", false, true, "<DIV Class=x>t</Div>"},
        FindCase{"exact case skips capitals", "<DIV>a</DIV><div>b</div>", "div", "", "", false, false, "<div>b</div>"},
        FindCase{"capital tag name with ignore case", "<td>a</td>", "TD", "", "", false, true, "<td>a</td>"},
        FindCase{"a is not abbr", "<abbr>t</abbr><a href=x>l</a>", "a", "", "", false, true, "<a href=x>l</a>"},
        FindCase{"b is not br", "<br><b>bold</b>", "b", "", "", false, true, "<b>bold</b>"},
        FindCase{"tag name followed by a line break", "<td\nclass=x>a</td>", "td", "", "", false, true,
            "<td\nclass=x>a</td>"},
        FindCase{"start tag without > is no tag", "<div", "div", "", "", false, true, ""},
        FindCase{"nothing found", "<p>x</p>", "div", "", "", false, true, ""},
        FindCase{
            "spaces around = removed", "<a href = \"x\">a = b</a>", "a", "", "", false, true, "<a href=\"x\">a=b</a>"},
        // "\xA1\xA1" is the full-width space; "\xB0\xA1" (啊) ends in the same byte and stays.
        FindCase{"full-width spaces around = removed", "<p>\xB0\xA1\xA1\xA1=\xA1\xA1x</p>", "p", "", "", false, true,
            "<p>\xB0\xA1=x</p>"},
        FindCase{"at most ten spaces on each side", "<p>a" + std::string(12, ' ') + "=b</p>", "p", "", "", false, true,
            "<p>a  =b</p>"},
        FindCase{"filter, double quotes", kTables, "table", "id", "list-table", false, true,
            "<table cellpadding=\"3\" id=\"list-table\"><tr><td>2</td></tr></table>"},
        FindCase{"filter, single quotes", "<table><tr></tr></table><table id='list-table'><tr></tr></table>", "table",
            "id", "list-table", false, true, "<table id='list-table'><tr></tr></table>"},
        FindCase{"filter, unquoted before a space", "<table><tr></tr></table><table id=list-table width=1></table>",
            "table", "id", "list-table", false, true, "<table id=list-table width=1></table>"},
        FindCase{"filter, unquoted before >", "<table><tr></tr></table><table id=list-table></table>", "table", "id",
            "list-table", false, true, "<table id=list-table></table>"},
        FindCase{"filter, value is not a prefix", "<table id=\"list-table2\"></table><table id=list-tablex></table>",
            "table", "id", "list-table", false, true, ""},
        FindCase{"filter, name is not a suffix", "<table data-id=\"list-table\"></table>", "table", "id", "list-table",
            false, true, ""},
        FindCase{"filter ignores case", "<TABLE ID=\"List-Table\"></TABLE>", "table", "id", "list-table", false, true,
            "<TABLE ID=\"List-Table\"></TABLE>"},
        FindCase{"filter by name only wants a value", "<img alt=x><img src=\"\"><img src=\"b.png\">", "img", "src", "",
            false, true, "<img src=\"b.png\">"}));

TEST(HtmlFindElement, RawKeepsTheTextAsWritten)
{
    HtmlReader reader;
    const std::string html = "<body><p>1 + 1 = 2</p><img src = \"a.png\"></body>";
    // The seventh argument keeps the text raw: spaces around '=' survive, in attributes and in
    // content alike, whether the element closes or not.
    EXPECT_EQ(reader.FindElement(html, "body", "", "", true, true, true), "<p>1 + 1 = 2</p><img src = \"a.png\">");
    EXPECT_EQ(reader.FindElement("<body><p>a = b", "body", "", "", true, true, true), "<p>a = b");
    // Without it, every '=' loses the spaces around it, so "1 + 1 = 2" becomes "1 + 1=2" while the
    // plus sign keeps its spaces.
    EXPECT_EQ(reader.FindElement(html, "body", "", "", true), "<p>1 + 1=2</p><img src=\"a.png\">");
}

// An EcShop-like list: a table of rows, one of which holds a nested table of its own.
const std::string kList = "<table id=\"list-table\">"
                          "<tr><th>id</th><th>title</th></tr>"
                          "<tr id=\"row_1\"><td><input type=\"checkbox\" value=\"1\"></td><td>one</td></tr>"
                          "<tr id=\"row_2\"><td><table><tr><td>in</td></tr></table></td></tr>"
                          "</table>";

TEST(HtmlFindElements, RowsInDocumentOrderNestedIncluded)
{
    HtmlReader reader;
    // FindElements returns how many elements matched and keeps them. ElementAt counts from 1 and
    // answers empty for 0, for negatives and for numbers past the count.
    ASSERT_EQ(reader.FindElements(kList, "tr"), 4);
    EXPECT_EQ(reader.ElementCount(), 4);
    EXPECT_EQ(reader.ElementAt(1), "<tr><th>id</th><th>title</th></tr>");
    EXPECT_EQ(reader.ElementAt(2), "<tr id=\"row_1\"><td><input type=\"checkbox\" value=\"1\"></td><td>one</td></tr>");
    EXPECT_EQ(reader.ElementAt(3), "<tr id=\"row_2\"><td><table><tr><td>in</td></tr></table></td></tr>");
    // The nested row comes after the row that holds it, because elements are ordered by where
    // their start tags stand.
    EXPECT_EQ(reader.ElementAt(4), "<tr><td>in</td></tr>");
    for (int outside : {0, -1, 5})
        EXPECT_EQ(reader.ElementAt(outside), "") << outside;
}

TEST(HtmlFindElements, EachNameOfTheListInTurn)
{
    HtmlReader reader;
    // A '|'-separated list of names, where the trailing '|' adds no name. Two th and four td make
    // 6, the nested td included.
    ASSERT_EQ(reader.FindElements(kList, "th|td|"), 6);
    EXPECT_EQ(reader.ElementAt(1), "<th>id</th>");
    EXPECT_EQ(reader.ElementAt(2), "<th>title</th>");
    EXPECT_EQ(reader.ElementAt(3), "<td><input type=\"checkbox\" value=\"1\"></td>");
    EXPECT_EQ(reader.ElementAt(5), "<td><table><tr><td>in</td></tr></table></td>");
    EXPECT_EQ(reader.ElementAt(6), "<td>in</td>");
}

TEST(HtmlFindElements, FilterKeepsNestingOfAllTagsOfTheName)
{
    HtmlReader reader;
    const std::string html = "<div><div class=\"c\"><div>x</div></div></div><div class=c></div>";
    // The filter decides which divs are kept, but depth counts every div. So the kept div ends
    // after the inner div's </div>, and the unfiltered outer div is left out.
    ASSERT_EQ(reader.FindElements(html, "div", "class", "c"), 2);
    EXPECT_EQ(reader.ElementAt(1), "<div class=\"c\"><div>x</div></div>");
    EXPECT_EQ(reader.ElementAt(2), "<div class=c></div>");
}

TEST(HtmlFindElements, UnbalancedPageStillYieldsElements)
{
    HtmlReader reader;
    // Traced: the stray leading </tr> is skipped. The first <tr> never gets back to depth 0, so it
    // yields its start tag. The tr with class=x closes at its </tr>. The last full <tr> stays
    // open. The final "<tr" lacks '>' and is not counted.
    const std::string html = "</tr><tr><td>1<tr class=x><td>2</td></tr><tr><td>3</td><tr";
    ASSERT_EQ(reader.FindElements(html, "tr"), 3);
    EXPECT_EQ(reader.ElementAt(1), "<tr>");
    EXPECT_EQ(reader.ElementAt(2), "<tr class=x><td>2</td></tr>");
    EXPECT_EQ(reader.ElementAt(3), "<tr>");
}

TEST(HtmlFindElements, RawKeepsSpacesAroundEquals)
{
    HtmlReader reader;
    ASSERT_EQ(reader.FindElements("<td class = \"a\">x</td>", "td"), 1);
    // The second argument of ElementAt returns the stored text raw. By default it comes back with
    // the spaces around '=' removed.
    EXPECT_EQ(reader.ElementAt(1, true), "<td class = \"a\">x</td>");
    EXPECT_EQ(reader.ElementAt(1), "<td class=\"a\">x</td>");
}

TEST(HtmlFindElements, KeepsItsOwnCopyAndSurvivesFindElement)
{
    HtmlReader reader;
    {
        const std::string page = kList;
        // page is destroyed at the end of this block, so the later reads show that FindElements
        // keeps a copy of its own.
        ASSERT_EQ(reader.FindElements(page, "tr", "id", "row_1"), 1);
    }
    const std::string row = reader.ElementAt(1);
    // A FindElement call in between leaves the stored list as it was.
    EXPECT_EQ(reader.FindElement(row, "td", "", "", true), "<input type=\"checkbox\" value=\"1\">");
    EXPECT_EQ(reader.ElementAt(1), row);

    // Reset empties the list, and a search of empty text afterwards finds nothing.
    reader.Reset();
    EXPECT_EQ(reader.ElementCount(), 0);
    EXPECT_EQ(reader.ElementAt(1), "");
    EXPECT_EQ(reader.FindElements("", "tr"), 0);
}

TEST(HtmlFindElements, ManyUnclosedTagsEachStandAlone)
{
    // A search that looked for each start tag's end tag separately would rescan the rest of the page
    // here for every row.
    std::string html;
    // Every row is left open, so each yields only its start tag, the last one included.
    constexpr int kRows = 20000;
    for (int row = 0; row < kRows; ++row)
        html += "<tr><td>" + std::to_string(row) + "</td>";
    HtmlReader reader;
    ASSERT_EQ(reader.FindElements(html, "tr"), kRows);
    EXPECT_EQ(reader.ElementAt(kRows), "<tr>");
}

// One lookup: the element text, the attribute name, and the value expected, which is empty when
// the attribute is absent or empty.
struct AttributeCase {
    const char* what;
    std::string element;
    std::string name;
    std::string expected;
};

TEST(HtmlGetAttribute, QuotingFormsAndNames)
{
    // Names match whole and without regard to case, and only after whitespace, so data-src is
    // passed over. A quoted value runs to its closing quote. An unquoted one stops at whitespace
    // or '>', so a '/' before '>' stays in it. The value is trimmed, and the whole element is
    // searched, not just its start tag.
    const AttributeCase cases[] = {
        {"double quotes", "<img src=\"a.png\" alt=\"x\">", "src", "a.png"},
        {"single quotes", "<img src='a.png' alt='x'>", "src", "a.png"},
        {"unquoted before a space", "<img src=a.png alt=x>", "src", "a.png"},
        {"unquoted before >", "<img alt=x src=a.png>", "src", "a.png"},
        {"unquoted before />", "<img src=a.png/>", "src", "a.png/"},
        {"data-src before src", "<img data-src=\"a\" src=\"b\">", "src", "b"},
        {"name after a line break", "<img\nsrc=\"a.png\">", "src", "a.png"},
        {"name in capitals", "<IMG SRC=\"a.png\">", "src", "a.png"},
        {"asked in capitals", "<img src=\"a.png\">", "SRC", "a.png"},
        {"absent", "<img alt=\"x\">", "src", ""},
        {"empty double quotes", "<img src=\"\">", "src", ""},
        {"empty single quotes", "<img src=''>", "src", ""},
        {"empty quotes before />", "<img src=\"\"/>", "src", ""},
        {"trimmed", "<a title=\"  x y  \">", "title", "x y"},
        {"whole element searched", "<tr><td><input type=\"checkbox\" value=\"17\"></td></tr>", "value", "17"},
        // 晄 is "\x95s": its second byte must not start the name src.
        {"name inside a Chinese character", "<p>\x95src=\"q\"</p>", "src", ""},
        {"Chinese value", "<a title=\"\xD6\xD0\xCE\xC4\">", "title", "\xD6\xD0\xCE\xC4"},
        // A lead byte and a digit that start no four-byte character are two characters of one byte.
        {"damaged character before the name", "<img \x81\x30 src=\"a.jpg\">", "src", "a.jpg"},
    };
    // GetAttribute and SetAttribute are const members, so they work on a reader that has searched
    // nothing.
    const HtmlReader reader;
    for (const AttributeCase& c : cases)
        EXPECT_EQ(reader.GetAttribute(c.element, c.name), c.expected) << c.what;
}

// One edit: the element, the attribute to set, its new value, and the whole element expected
// afterwards.
struct SetCase {
    const char* what;
    std::string element;
    std::string name;
    std::string value;
    std::string expected;
};

TEST(HtmlSetAttribute, ReplacesInItsQuotingOrAdds)
{
    // SetAttribute keeps the quoting it finds and fills empty quotes in place. A missing attribute
    // is added in double quotes before the start tag's '>', or before the '/' of "/>". In that
    // case the existing space stays and one more is added, giving two.
    const SetCase cases[] = {
        {"double quotes", "<img src=\"a\" alt=\"x\">", "src", "b", "<img src=\"b\" alt=\"x\">"},
        {"single quotes", "<img src='a' alt='x'>", "src", "b", "<img src='b' alt='x'>"},
        {"unquoted", "<img src=a alt=x>", "src", "b", "<img src=b alt=x>"},
        {"data-src left alone", "<img data-src=\"a\" src=\"b\">", "src", "c", "<img data-src=\"a\" src=\"c\">"},
        {"added before >", "<img alt=\"x\">", "src", "b", "<img alt=\"x\" src=\"b\">"},
        {"added before />", "<img alt=\"x\" />", "src", "b", "<img alt=\"x\"  src=\"b\"/>"},
        {"added to the start tag only", "<a>t<b>x</b></a>", "href", "u", "<a href=\"u\">t<b>x</b></a>"},
        {"empty value filled, not doubled", "<img src=\"\" alt=\"x\">", "src", "b", "<img src=\"b\" alt=\"x\">"},
        {"empty single quotes filled", "<img src=''>", "src", "b", "<img src='b'>"},
        {"empty quotes before /> filled", "<img src=\"\"/>", "src", "b", "<img src=\"b\"/>"},
    };
    const HtmlReader reader;
    for (const SetCase& c : cases) {
        std::string element = c.element;
        // The edited element is both returned and written back into the argument, so both are
        // checked.
        EXPECT_EQ(reader.SetAttribute(element, c.name, c.value), c.expected) << c.what;
        EXPECT_EQ(element, c.expected) << c.what;
    }
}

} // namespace
