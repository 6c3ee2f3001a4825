/*
 * Checks that an absolute XDG_DATA_HOME is followed, while a relative XDG_CONFIG_HOME is ignored
 * in favour of ~/.config for both the config and the autostart folder.
 */
#include "core/paths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace parlendo;

TEST(AppPaths, FollowXdgVariablesAndIgnoreRelativeOnes)
{
    qputenv("XDG_DATA_HOME", "/tmp/parlendo-data");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(AppPaths::dataDir(), QStringLiteral("/tmp/parlendo-data/com.dev.ParlendoAi"));
    EXPECT_EQ(AppPaths::configDir(), QDir::homePath() + QStringLiteral("/.config/com.dev.ParlendoAi"));
    EXPECT_EQ(AppPaths::autostartDir(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}
