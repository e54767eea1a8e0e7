/*
 * Checks the GUID text form: toString gives upper-case hex in braces, parse reads that form back
 * and also lower-case text without braces, and it refuses empty text, a lone brace, a non-hex
 * digit, a wrong separator, a missing dash and a wrong digit count. IID_NULL is null and sorts
 * before a nonzero GUID.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

using namespace qcom;

TEST(Guid, FormatsUpperCaseWithBracesAndParsesBack)
{
    constexpr GUID g{0x0a293024, 0x596a, 0x4092, {0xaa, 0x27, 0x66, 0x10, 0xfc, 0x46, 0x5e, 0xa0}};
    EXPECT_EQ(g.toString(), QStringLiteral("{0A293024-596A-4092-AA27-6610FC465EA0}"));
    EXPECT_EQ(GUID::parse(g.toString()), g);
    EXPECT_EQ(GUID::parse(u"0a293024-596a-4092-aa27-6610fc465ea0"), g);
    EXPECT_TRUE(IID_NULL.isNull());
    EXPECT_FALSE(g.isNull());
    EXPECT_LT(IID_NULL, g);
}

TEST(Guid, RejectsMalformedText)
{
    for (const char16_t* bad : {u"", u"{0A293024-596A-4092-AA27-6610FC465EA0",
                                u"0A293024-596A-4092-AA27-6610FC465EA0}", u"{0A293024-596A-4092-AA27-6610FC465EAG}",
                                u"{0A293024+596A-4092-AA27-6610FC465EA0}", u"{0A293024-596A-4092-AA276610FC465EA00}",
                                u"{0A293024-596A-4092-AA27-6610FC465EA}"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_FALSE(GUID::parse(QStringView(bad)).has_value());
    }
}
