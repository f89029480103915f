#include "erp/codeholes.h"

#include <gtest/gtest.h>

namespace {

using Range = std::optional<std::pair<int, int>>;

// What each reading leaves to be read again: codes skipped between those found, on one server
// (a longer transaction) as on a cluster whose nodes hand out interleaved codes.
TEST(CodeHolesTest, SkippedCodesAreReadAgainUntilFoundOrOld)
{
    struct Step
    {
        const char *why;
        int after;
        std::vector<int> found;
        std::vector<int> filled;
        Range open;
    };
    const std::vector<Step> steps = {
        {"nothing skipped", 10, {11, 12, 13}, {}, std::nullopt},
        {"14 still in its transaction", 13, {15, 16}, {}, Range{{14, 14}}},
        {"a cluster's codes step by three", 16, {17, 20, 23}, {}, Range{{14, 22}}},
        {"14 committed and was read again", 23, {}, {14}, Range{{18, 22}}},
        {"a code found later is no hole", 23, {24, 25}, {}, Range{{18, 22}}},
    };
    CodeHoles holes;
    for (const Step &step : steps) {
        holes.read(step.after, step.found);
        for (const int code : step.filled)
            holes.filled(code);
        EXPECT_EQ(holes.open(), step.open) << step.why;
    }
    EXPECT_TRUE(holes.contains(18));
    EXPECT_FALSE(holes.contains(20));
}

// A jump of the codes (a row inserted with a code of its own) makes no more holes than are kept.
TEST(CodeHolesTest, AJumpOfTheCodesKeepsAtMostTheNewestHoles)
{
    CodeHoles holes;
    holes.read(0, {5000000});
    const Range open = holes.open();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->second, 4999999);
    EXPECT_EQ(open->second - open->first + 1, static_cast<int>(CodeHoles::kMostHoles));
}

} // namespace
