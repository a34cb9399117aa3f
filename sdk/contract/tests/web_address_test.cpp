/*
 * Runs a table of addresses through both checks: a web address must have an http or https scheme,
 * a host and no blanks or control characters to be openable, and https on top of that to be
 * secure.
 */
#include "lumora/contract/web_address.h"

#include <gtest/gtest.h>

namespace lumora::sdk {
namespace {

TEST(WebAddress, OnlyWebAddressesWithAHostOpen) {
    struct Case {
        const char* address;
        bool openable;
        bool secure;
    } cases[] = {{"https://example.com/faq", true, true},
                 {"HTTPS://example.com", true, true},
                 {"https://example.com:8443/a?b#c", true, true},
                 {"http://example.com", true, false},
                 {"file:///etc/passwd", false, false},
                 {"javascript:alert(1)", false, false},
                 {"x-apple.systempreferences:com.apple", false, false},
                 {"https://", false, false},
                 {"https://:443/", false, false},
                 {"https://exa mple.com", false, false},
                 {"https://example.com/\n--flag", false, false},
                 {"not an address", false, false},
                 {"", false, false},
                 {"ftp://example.com", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isOpenableWebAddress(c.address), c.openable) << c.address;
        EXPECT_EQ(isSecureWebAddress(c.address), c.secure) << c.address;
    }
}

}  // namespace
}  // namespace lumora::sdk
