/*
 * Compares dottedAddress with inet_ntop for addresses whose octets have one, two and three digits,
 * including all-zero and all-255.
 */
#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

using quori::net::dottedAddress;

TEST(DottedAddress, WritesEveryOctetAsTheLibraryFormatterDoes)
{
    for (const char* text : {"0.0.0.0", "127.0.0.1", "10.0.0.255", "192.168.1.100", "255.255.255.255", "1.20.3.40",
                             "100.9.10.99", "8.80.108.200"}) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ASSERT_EQ(inet_pton(AF_INET, text, &sa.sin_addr), 1);
        char expected[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sa.sin_addr, expected, sizeof expected);
        EXPECT_EQ(dottedAddress(sa), QString::fromLatin1(expected)) << text;
        // Each input is already in canonical form, so the result must also equal the input text.
        EXPECT_EQ(dottedAddress(sa), QString::fromLatin1(text));
    }
}
