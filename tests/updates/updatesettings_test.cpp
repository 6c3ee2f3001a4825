// The update server and key are build settings; a value of the wrong form stops the configuration.
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct SettingCase {
    const char *baseUrl;
    const char *publicKey;
    bool accepted;
};

TEST(UpdateBuildSettings, ConfiguringRefusesAnythingButAnHttpsOriginAndA32ByteKey)
{
    // Rows differ in one setting and leave the other empty. The shorter key is 40 base64
    // characters, 30 bytes; the one without padding is 44, 33 bytes.
    const SettingCase cases[] = {
        {"", "", true},
        {"https://updates.example.com", "", true},
        {"https://updates.example.com:8443", "", true},
        {"http://updates.example.com", "", false},
        {"https://updates.example.com/", "", false},
        {"https://updates.example.com/api", "", false},
        {"https://updates example.com", "", false},
        {"", "6vH0CmTO0FfdKz4a+nuxLVlO6m5CbgnWR94ibkdGxPE=", true},
        {"", "6vH0CmTO0FfdKz4a+nuxLVlO6m5CbgnWR94ibkdG", false},
        {"", "yRBzKNHKNjqBBrHJWaWV7IRCpHPPr2kGsouAXSr4HR/p", false},
        {"", "6vH0CmTO0FfdKz4a+nuxLVlO6m5CbgnWR94ibkdGxPF=", false},  // padding bits set
    };
    for (const SettingCase &c : cases) {
        SCOPED_TRACE(std::string(c.baseUrl) + " / " + c.publicKey);
        QProcess cmake;
        // The settings script runs alone in cmake's script mode, without configuring a build. The
        // -D arguments must come before -P, or the script does not see them.
        cmake.start(QStringLiteral(PARLENDO_CMAKE_COMMAND),
                    {QStringLiteral("-DPARLENDO_UPDATE_BASE_URL=") + c.baseUrl,
                     QStringLiteral("-DPARLENDO_UPDATE_PUBLIC_KEY=") + c.publicKey, QStringLiteral("-P"),
                     QStringLiteral(PARLENDO_SOURCE_DIR "/cmake/ParlendoUpdateSettings.cmake")});
        // Also false when cmake could not be started, so a missing program is not mistaken for a
        // refused value.
        ASSERT_TRUE(cmake.waitForFinished(30000));
        // Only zero against non-zero matters; cmake's own message is shown when the outcome
        // differs.
        EXPECT_EQ(cmake.exitCode() == 0, c.accepted) << cmake.readAllStandardError().toStdString();
    }
}

}  // namespace
