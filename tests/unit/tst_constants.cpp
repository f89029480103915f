/*
 * Checks the mapping between report names and TTypeHeader values in both directions. One table
 * feeds names to StrToTypeHeader, and a second test pins ordinals and enum sizes, then sends the
 * name of each kind back through the lookup. Both depend on the order of the enum, so inserting or
 * moving a member shows up here.
 */
#include "report/constants.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char *name;
    TTypeHeader expected;
};

class StrToTypeHeaderTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(StrToTypeHeaderTest, MapsTheReportNameOntoItsKind)
{
    EXPECT_EQ(StrToTypeHeader(QString::fromUtf8(GetParam().name)), GetParam().expected)
        << GetParam().name;
}

// Empty, blank-only and unmatched texts all give Th_None, so a caller cannot tell an unknown name
// from "none".
INSTANTIATE_TEST_SUITE_P(
    Names, StrToTypeHeaderTest,
    ::testing::Values(NameCase{"getUnreadMessages", Th_GetUnreadMessages},
                      NameCase{"GETUNREADMESSAGES", Th_GetUnreadMessages},
                      NameCase{"  getunreadmessages  ", Th_GetUnreadMessages},
                      NameCase{"GetCheckIsValidNumber", Th_GetCheckIsValidNumber},
                      NameCase{"getQrCodeWEB", Th_GetQrCodeWEB},
                      // No exact member: the first member containing it, in ordinal order.
                      NameCase{"getQrCode", Th_GetQrCodeForm}, NameCase{"reserv", Th_GetReserv1},
                      NameCase{"connect", Th_OnChangeConnect}, NameCase{"connected", Th_Connected},
                      NameCase{"OnChangeConnect", Th_OnChangeConnect}, NameCase{"none", Th_None},
                      NameCase{"", Th_None}, NameCase{"   ", Th_None},
                      NameCase{"somethingElse", Th_None}));

TEST(TypeHeaderTest, OrdinalsAndNamesAreFixed)
{
    EXPECT_EQ(kTypeHeaderCount, 42);
    EXPECT_EQ(static_cast<int>(Th_OnChangeConnect), 9);
    EXPECT_EQ(static_cast<int>(Th_getAllGroups), 20);
    EXPECT_EQ(static_cast<int>(Th_NewCheckIsValidNumber), 41);
    // mid(3) drops the "Th_" prefix. A kind whose name also occurs inside an earlier member must
    // still come back as itself.
    for (int i = 0; i < kTypeHeaderCount; ++i) {
        const auto kind = static_cast<TTypeHeader>(i);
        EXPECT_EQ(StrToTypeHeader(TypeHeaderName(kind).mid(3)), kind) << i;
    }
    EXPECT_EQ(kStatusTypeCount, 12);
    EXPECT_EQ(StatusTypeName(Server_ConnectingReaderCode),
              QStringLiteral("Server_ConnectingReaderCode"));
}

} // namespace
