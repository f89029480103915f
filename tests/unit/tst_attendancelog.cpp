/*
 * Checks with a table of texts that AttendanceLog::campo turns line breaks and control characters
 * into visible escapes and leaves ordinary text alone.
 */
#include "dialogue/attendancelog.h"

#include <gtest/gtest.h>

namespace {

TEST(AttendanceLogTest, FieldCannotStartALineOrPassForAnEscape)
{
    struct Case
    {
        QString text;
        QString field;
    };
    const Case rows[] = {
        {QStringLiteral("MARIA DA SILVA"), QStringLiteral("MARIA DA SILVA")},
        {QStringLiteral("Ana\n14/12/2026 - X"), QStringLiteral("Ana\\n14/12/2026 - X")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029),
         QStringLiteral("a\\u2028b\\u2029")},
        {QStringLiteral("a") + QChar(0x85) + QChar(0x0B) + QChar(0x0C) + QChar(0x07),
         QStringLiteral("a\\u0085\\u000b\\u000c\\u0007")},
        // A typed backslash and n stays two visible characters, told apart from a line break.
        {QStringLiteral("Ana\\nBia"), QStringLiteral("Ana\\\\nBia")},
        {QStringLiteral("José \U0001F600"), QStringLiteral("José \U0001F600")},
        {QString(), QString()},
    };
    for (const Case &row : rows)
        EXPECT_EQ(AttendanceLog::campo(row.text), row.field) << row.text.toStdString();
}

} // namespace
