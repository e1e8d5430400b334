/*
 * Checks how locale names turn into Windows language ids, first with a table given straight to the
 * mapping function, then through the environment variables behind the system and user language
 * calls.
 */
#include <gtest/gtest.h>

#include "platform/hostinfo/Locale.h"
#include "tools/testkit/TempDir.h"

namespace {

struct LocaleCase {
    const char* locale;
    LANGID expected;
};

TEST(LocaleTest, LocaleNamesGiveTheirLanguageIds) {
    const LocaleCase cases[] = {
        {"zh_CN.UTF-8", 2052}, {"zh_TW.UTF-8", 1028},
        {"zh_HK", 3076},       {"zh", 2052},
        {"zh_XX.UTF-8", 2052}, {"en_US.UTF-8", 1033},
        {"en_GB.UTF-8", 2057}, {"en-GB", 2057},
        {"en_gb", 2057},       {"de_DE@euro", 1031},
        {"C", 1033},           {"POSIX", 1033},
        {"C.UTF-8", 1033},     {"", 1033},
        {"xx_YY", 1033},       {"ja_JP.eucJP", 1041},
    };
    for (const LocaleCase& c : cases) {
        EXPECT_EQ(c.expected, zplat::languageIdOfLocale(c.locale)) << c.locale;
    }
}

TEST(LocaleTest, SystemLanguageFollowsTheMessageLocaleOrder) {
    testkit::ScopedEnv lang("LANG", "en_GB.UTF-8");
    testkit::ScopedEnv messages("LC_MESSAGES", "");
    {
        // An empty LC_ALL does not decide, and with LC_MESSAGES empty too the answer comes from
        // LANG: en_GB gives 2057.
        testkit::ScopedEnv all("LC_ALL", "");
        EXPECT_EQ(2057, GetSystemDefaultUILanguage());
        testkit::ScopedEnv chinese("LC_MESSAGES", "zh_CN.UTF-8");
        EXPECT_EQ(2052, GetSystemDefaultUILanguage());
    }
    // LANG still says en_GB here, so 1028 shows that LC_ALL goes before it.
    testkit::ScopedEnv all("LC_ALL", "zh_TW.UTF-8");
    EXPECT_EQ(1028, GetSystemDefaultUILanguage());
    EXPECT_EQ(1028, GetUserDefaultUILanguage());
}

}  // namespace
