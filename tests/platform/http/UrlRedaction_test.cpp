#include "platform/http/UrlRedaction.h"

#include <gtest/gtest.h>

namespace zs {
namespace {

TEST(UrlRedaction, UserInformationIsHidden) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://u:p@host:8443/zeit/", "https://***@host:8443/zeit/"},
        {"https://u@host/", "https://***@host/"},
        {"https://u:p@ss@host/x", "https://***@host/x"},
        {"https://host/zeit/?mail=a@b", "https://host/zeit/?mail=a@b"},
        {"https://host/a@b/", "https://host/a@b/"},
        {"u:p@host/", "***@host/"},
        {"https://host", "https://host"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutUserInfo(c.url), c.shown) << c.url;
}

TEST(UrlRedaction, MessagesShowNoQuery) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://host/zeit/getdata4.php?FID=17&PWH=*ABC", "https://host/zeit/getdata4.php"},
        {"https://u:p@host/x?PWH=*ABC#f", "https://***@host/x"},
        {"https://host/x#PWH=*ABC", "https://host/x"},
        {"https://host/zeit/", "https://host/zeit/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForMessage(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace zs
