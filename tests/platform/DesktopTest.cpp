#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

using velmo::platform::Desktop;

TEST(Desktop, OnlyWebAndMailAddressesAreOpened) {
    struct Case {
        const char* url;
        bool openable;
    };
    for (const auto& c :
         {Case{"https://velmo.example/feedback", true}, Case{"HTTP://a.b", true},
          Case{"mailto:support@velmo.example?subject=x", true}, Case{"file:///etc/passwd", false},
          Case{"javascript:alert(1)", false}, Case{"https:/missing-slash", false},
          Case{"https://", false}, Case{"mailto:", false}, Case{"/usr/bin/xterm", false},
          Case{"https://a.b/\nx", false}, Case{"", false}}) {
        EXPECT_EQ(Desktop::isOpenableUrl(c.url), c.openable) << c.url;
    }
}
