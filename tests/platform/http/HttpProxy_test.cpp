#include "platform/http/HttpProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace zs {
namespace {

TEST(HttpProxy, NoProxyNamesHostsDomainsAddressesAndRanges) {
    const struct {
        const char* host;
        const char* noProxy;
        bool bypassed;
    } cases[] = {
        {"online.orvex.de", "online.orvex.de", true},
        {"online.orvex.de", "orvex.de", true},
        {"online.orvex.de", ".orvex.de", true},
        {"ONLINE.Orvex.DE.", "orvex.de", true},
        {"online.orvex.de", "vex.de", false},
        {"online.orvex.de", "intern.local, orvex.de", true},
        {"online.orvex.de", "intern.local orvex.de", true},
        {"online.orvex.de", "", false},
        {"online.orvex.de", "*", true},
        {"online.orvex.de", "*.orvex.de", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"10.1.2.3", "10.1.3.0/24", false},
        {"10.1.2.3", "10.1.2", false},
        {"::1", "[::1]", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpProxy::Bypassed(c.host, c.noProxy), c.bypassed)
            << c.host << " / " << c.noProxy;
}

// Sets the proxy variables for one case and restores the environment after it.
class ProxyEnvironment {
  public:
    explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames) {
            if (const char* old = std::getenv(name))
                saved_[name] = old;
            unsetenv(name);
        }
        for (const auto& [name, value] : values)
            setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment() {
        for (const char* name : kNames) {
            unsetenv(name);
            if (const auto it = saved_.find(name); it != saved_.end())
                setenv(name, it->second.c_str(), 1);
        }
    }

  private:
    static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                             "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
    std::map<std::string, std::string> saved_;
};

TEST(HttpProxy, ChosenFromTheEnvironmentAndNamedWithoutCredentials) {
    const std::string url = "https://online.orvex.de/zeit/getdata4.php";
    const struct {
        std::map<std::string, std::string> env;
        std::optional<std::string> description;
    } cases[] = {
        {{}, std::nullopt},
        {{{"https_proxy", "http://proxy.firma:3128"}}, "proxy.firma:3128 (https_proxy)"},
        {{{"HTTPS_PROXY", "proxy.firma"}}, "proxy.firma:1080 (HTTPS_PROXY)"},
        {{{"https_proxy", "https://p.firma/"}}, "p.firma:443 (https_proxy)"},
        {{{"https_proxy", "http://u:p@[fd00::1]:8080"}}, "[fd00::1]:8080 (https_proxy)"},
        {{{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}}, "a:1 (https_proxy)"},
        {{{"ALL_PROXY", "http://all:3"}}, "all:3 (ALL_PROXY)"},
        {{{"https_proxy", ""}, {"all_proxy", "http://all:3"}}, "all:3 (all_proxy)"},
        {{{"https_proxy", "http://a:1"}, {"no_proxy", "orvex.de"}}, std::nullopt},
        {{{"https_proxy", "http://a:1"}, {"NO_PROXY", "orvex.de"}}, std::nullopt},
        {{{"https_proxy", "http://a:1"}, {"no_proxy", "intern"}}, "a:1 (https_proxy)"},
    };
    for (const auto& c : cases) {
        const ProxyEnvironment env(c.env);
        const auto proxy = HttpProxy::For(url);
        EXPECT_EQ(proxy ? std::optional(proxy->Description()) : std::nullopt, c.description)
            << (c.env.empty() ? "(none)" : c.env.begin()->second);
    }
    const ProxyEnvironment env(
        std::map<std::string, std::string>{{"https_proxy", "http://firma:Geheim@proxy:3128"}});
    EXPECT_EQ(HttpProxy::For(url)->Url(), "http://firma:Geheim@proxy:3128");
}

}  // namespace
}  // namespace zs
