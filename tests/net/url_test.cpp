#include "net/url.h"

#include <gtest/gtest.h>

namespace {

struct Good {
    const char* input;
    const char* href;
};

TEST(ParseUrl, NormalisesAddresses) {
    const Good cases[] = {
        {"https://example.com", "https://example.com/"},
        {"HTTPS://Example.COM:443/a/./b/../c?x=1#f", "https://example.com/a/c?x=1#f"},
        {"  https://example.com/a b\t ", "https://example.com/a%20b"},
        {"https://exa\tmple.com/a\nb", "https://example.com/ab"},
        {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        {"https:example.com", "https://example.com/"},
        {"https:///example.com//x", "https://example.com//x"},
        {"https://example.com:8443/", "https://example.com:8443/"},
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:/", "https://example.com/"},
        {"https://user:pa ss@host/", "https://user:pa%20ss@host/"},
        {"https://example.com/%7Efoo/%zz", "https://example.com/%7Efoo/%zz"},
        {"https://ex%41mple.com/", "https://example.com/"},
        {"https://example.com/x?q=a b'c", "https://example.com/x?q=a%20b%27c"},
        {"https://example.com/#a b", "https://example.com/#a%20b"},
        {"https://example.com/a/%2e%2E/b/.", "https://example.com/b/"},
        {"https://example.com/../../x", "https://example.com/x"},
        {"https://example.com/caf\xC3\xA9", "https://example.com/caf%C3%A9"},
        {"https://example.com/{x}`", "https://example.com/%7Bx%7D%60"},
        {"https://example.com?only", "https://example.com/?only"},
        {"https://0x7f.1/", "https://127.0.0.1/"},
        {"https://2130706433/", "https://127.0.0.1/"},
        {"https://0177.0.0.1./", "https://127.0.0.1/"},
        {"https://[::1]:9/", "https://[::1]:9/"},
        {"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
        {"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
        {"https://[1:0:0:2::3:0]/", "https://[1::2:0:0:3:0]/"},
        {"https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/"},
        {"https://M\xC3\x9C" "NCHEN.de/", "https://xn--mnchen-3ya.de/"},
        {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
        {"web+pet://Host/P", "web+pet://Host/P"},
        {"file:///tmp/a b", "file:///tmp/a%20b"},
    };
    for (const Good& c : cases) {
        auto url = net::parse_url(c.input);
        ASSERT_TRUE(url.ok()) << c.input << ": " << url.error().message;
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
}

TEST(ParseUrl, RefusesWhatIsNoAddress) {
    const char* cases[] = {
        "",
        "example.com/pets",
        "plain words",
        "1https://example.com/",
        "https://",
        "https:///",
        "https://exa mple.com/",
        "https://exa<mple.com/",
        "https://example.com:99999/",
        "https://example.com:8a/",
        "https://user@/",
        "https://[::1/",
        "https://[1:2:3:4:5:6:7:8:9]/",
        "https://[::1::2]/",
        "https://1.2.3.4.5/",
        "https://999.1.1.1/",
        "https://1.2.3.0x100000000/",
        "https://example.123/",
        "https://ex%00ample.com/",
    };
    for (const char* input : cases) EXPECT_FALSE(net::parse_url(input).ok()) << input;
}

TEST(ParseUrl, ExposesTheParts) {
    auto url = net::parse_url("HTTPS://www.Gallery.example:8443//pets/cat-1/?a=1#top");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "www.gallery.example");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, (std::vector<std::string>{"", "pets", "cat-1", ""}));
    EXPECT_EQ(url->pathname(), "//pets/cat-1/");
    EXPECT_EQ(url->query, "a=1");
    EXPECT_EQ(url->fragment, "top");
    EXPECT_EQ(url->origin(), "https://www.gallery.example:8443");

    auto opaque = net::parse_url("mailto:x@y");
    ASSERT_TRUE(opaque.ok());
    EXPECT_TRUE(opaque->opaque_path);
    EXPECT_FALSE(opaque->host.has_value());
}

TEST(Punycode, EncodesLabels) {
    EXPECT_EQ(net::punycode_encode(U"b\u00fccher"), "bcher-kva");
    EXPECT_EQ(net::punycode_encode(U"\u4f8b\u3048"), "r8jz45g");
    EXPECT_EQ(net::punycode_encode(U"\u00fc"), "tda");
}

}  // namespace
