// The charts of the report pages: where the unit of the value axis stands.
#include "run/svg_chart.h"

#include <gtest/gtest.h>

namespace {

// Chinese turned sideways is hard to read: the unit stands upright above the axis, and nothing is rotated.
TEST(DayBarsSvg, TheUnitStandsUprightAboveTheAxis)
{
    const std::string svg
        = kc::run::DayBarsSvg({20000, 20001}, {{"发布", "#4a7ebb", {3, 5}}}, "每天发布的文章（篇）", "篇");
    EXPECT_EQ(svg.find("rotate("), std::string::npos);
    const size_t unit = svg.find(">篇</text>");
    ASSERT_NE(unit, std::string::npos);
    const size_t tag = svg.rfind("<text", unit);
    EXPECT_NE(svg.substr(tag, unit - tag).find("text-anchor=\"end\""), std::string::npos);
}

} // namespace
