/*
 * Pins the texts under which the settings enumerations are stored. Each enumeration's case list is
 * walked next to a literal list, encoding and decoding every entry, so a renamed, moved or added
 * case fails here. Further tests check that near spellings decode to nothing, that retired overlay
 * labels are understood by a separate decoder for stored values, and that free text is sorted into
 * scenes by ordered substring rules. The tests share no state; the literals are UTF-8 and become
 * QString before they are compared.
 */
#include "settings/sharedmodels.h"

#include <gtest/gtest.h>

#include <span>

using namespace parlendo;

namespace {

struct RawCase {
    const char *raw;  // UTF-8, exactly as stored
    int index;        // position in the enumeration's case list
};

// Every case maps to its raw value, in declaration order, and the raw value maps back.
template <typename E, std::size_t N, typename Decode>
void expectRoundTrip(const std::array<E, N> &all, std::span<const char *const> raws, Decode decode)
{
    // A fatal check, because the loop below indexes raws up to N and would read past the end of a
    // shorter list.
    ASSERT_EQ(all.size(), raws.size());
    for (std::size_t i = 0; i < N; ++i) {
        const QString raw = QString::fromUtf8(raws[i]);
        SCOPED_TRACE(raw.toStdString());
        // Enumerators must count up from 0 without gaps: the third entry of a list has to have the
        // value 2.
        EXPECT_EQ(int(all[i]), int(i)) << "case list out of declaration order";
        EXPECT_EQ(rawValue(all[i]), raw);
        // A decoder that answers with an empty optional simply fails this comparison; nothing is
        // dereferenced.
        EXPECT_EQ(decode(raw), all[i]);
    }
}

}  // namespace

TEST(SharedModels, RawValuesRoundTripInDeclarationOrder)
{
    static constexpr const char *providers[] = {"Apple Speech", "Whisper 本地", "SenseVoice", "Paraformer",
                                                "Qwen3 ASR"};
    // The fatal size check inside the helper leaves only the helper, so a mismatch in one
    // enumeration does not keep the ones after it from being checked.
    expectRoundTrip(kAllASRProviderTypes, providers, asrProviderTypeFromRawValue);
    static constexpr const char *states[] = {"Idle", "Armed", "Recording", "Finalizing", "Committed", "Cancelled"};
    expectRoundTrip(kAllVoiceSessionStates, states, voiceSessionStateFromRawValue);
    // Spelled with the code points, so an editor's look-alike glyph cannot slip in.
    static constexpr const char *hotkeys[] = {"Fn",
                                              "\xE5\x8F\xB3 \xE2\x8C\x98 Command",
                                              "\xE5\xB7\xA6 \xE2\x8C\x83 Control",
                                              "\xE5\x8F\xB3 \xE2\x8C\x83 Control",
                                              "\xE5\x8F\xB3 \xE2\x8C\xA5 Option",
                                              "\xE5\xB7\xA6 \xE2\x8C\xA5 Option"};
    // A hex escape takes in every hex digit that follows it. The space after each symbol therefore
    // matters to the compiler too: without it, the C of Command or Control would be read as part
    // of the escape.
    expectRoundTrip(kAllHotkeyTypes, hotkeys, hotkeyTypeFromRawValue);
    static constexpr const char *translatorHotkeys[] = {"double_cmd", "double_option", "double_shift",
                                                        "double_control"};
    expectRoundTrip(kAllTranslatorHotkeyTypes, translatorHotkeys, translatorHotkeyTypeFromRawValue);
    static constexpr const char *backends[] = {"关闭", "llama.cpp", "Apple MLX"};
    expectRoundTrip(kAllCorrectionBackends, backends, correctionBackendFromRawValue);
    static constexpr const char *styles[] = {"floating_ring",  "screen_edge_glow", "notch_pill",
                                             "spatial_bubble", "three_body",       "wave_ripple"};
    expectRoundTrip(kAllOverlayIndicatorStyles, styles, overlayIndicatorStyleFromRawValue);
    static constexpr const char *appearances[] = {"浅色", "深色"};
    expectRoundTrip(kAllAppearanceModes, appearances, appearanceModeFromRawValue);
    static constexpr const char *palettes[] = {"peach", "lavender", "sprout"};
    expectRoundTrip(kAllThemePalettes, palettes, themePaletteFromRawValue);
    static constexpr const char *sidebar[] = {"主页",   "语音输入", "翻译",     "历史记录", "模型管理", "实验室",
                                              "快捷键", "个性化",   "隐私承诺", "设置",     "调试日志"};
    expectRoundTrip(kAllSidebarItems, sidebar, sidebarItemFromRawValue);
    static constexpr const char *phases[] = {"idle",       "recording", "transcribing", "optimizing",
                                             "committing", "copied",    "error"};
    expectRoundTrip(kAllFloatingIndicatorPhases, phases, floatingIndicatorPhaseFromRawValue);
    static constexpr const char *labTypes[] = {"whisper", "correction"};
    expectRoundTrip(kAllLabModelTypes, labTypes, labModelTypeFromRawValue);
    static constexpr const char *labFormats[] = {"gguf", "mlx"};
    expectRoundTrip(kAllLabCorrectionFormats, labFormats, labCorrectionFormatFromRawValue);
}

TEST(SharedModels, NearMissesOfRawValuesDecodeToNothing)
{
    // Each entry is one small step from a real value: another letter case, a missing inner space,
    // a space before or after, or no text at all. Decoding must neither trim nor fold case.
    const char *const nearMisses[] = {"whisper 本地", "Whisper本地", " Whisper 本地", "Whisper 本地 ", "",
                                      "senseVoice",   "Qwen3ASR"};
    for (const char *text : nearMisses) {
        SCOPED_TRACE(text);
        EXPECT_EQ(asrProviderTypeFromRawValue(QString::fromUtf8(text)), std::nullopt);
    }
    // The same strictness for hotkeys, with the spaces on both sides of the symbol tested one at a
    // time.
    const char *const hotkeyMisses[] = {"右 ⌘ command", "右⌘ Command", "右 ⌘Command", "fn", "右 ⌃ Control "};
    for (const char *text : hotkeyMisses) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hotkeyTypeFromRawValue(QString::fromUtf8(text)), std::nullopt);
    }
}

TEST(SharedModels, OverlayStyleReadsOlderStoredLabels)
{
    // An empty expected value means that the stored text must not be recognised.
    struct Case {
        const char *stored;
        std::optional<OverlayIndicatorStyle> expected;
    } const cases[] = {
        {"spatial_bubble", OverlayIndicatorStyle::spatialBubble},
        {"wave_ripple", OverlayIndicatorStyle::waveRipple},
        {"悬光晕效果，浮光环", OverlayIndicatorStyle::floatingRing},
        {"边框光晕", OverlayIndicatorStyle::screenEdgeGlow},
        {"屏幕边缘极光", OverlayIndicatorStyle::screenEdgeGlow},
        {"灵动岛", OverlayIndicatorStyle::notchPill},
        {"三体", OverlayIndicatorStyle::threeBody},
        {"waveform_ring", OverlayIndicatorStyle::floatingRing},
        {"波形光环", OverlayIndicatorStyle::floatingRing},
        {"window_aurora", OverlayIndicatorStyle::floatingRing},
        {"窗口极光", OverlayIndicatorStyle::floatingRing},
        {"SPATIAL_BUBBLE", std::nullopt},
        {"", std::nullopt},
        {"悬光晕效果,浮光环", std::nullopt},  // ASCII comma instead of the full-width one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // This decoder takes the current raw values as well as older labels, and several old
        // labels may lead to one style: "waveform_ring" and "window_aurora" both give
        // floatingRing. It is still exact about case, so "SPATIAL_BUBBLE" gives nothing.
        EXPECT_EQ(overlayIndicatorStyleFromStoredValue(QString::fromUtf8(c.stored)), c.expected);
    }
    // Older labels are read only where a stored value is read.
    EXPECT_EQ(overlayIndicatorStyleFromRawValue(QStringLiteral("三体")), std::nullopt);
}

TEST(SharedModels, SceneParseUsesSubstringsInRuleOrder)
{
    // Letter case is ignored and a match may sit inside a word: "guide" contains "ide" and so
    // becomes coding. Where two rules match, the earlier one wins: "search and chat" gives chat,
    // so chat has to be tried before search. Text that no rule matches, such as "spreadsheet" or
    // the empty text, falls back to general.
    struct Case {
        const char *text;
        SceneType expected;
    } const cases[] = {
        {"", SceneType::general},           {"IDE", SceneType::coding},
        {"Terminal", SceneType::coding},    {"a messaging app", SceneType::chat},
        {"web browser", SceneType::search}, {"search and chat", SceneType::chat},
        {"guide", SceneType::coding},       {"notebook", SceneType::writing},
        {"Gmail", SceneType::email},        {"spreadsheet", SceneType::general},
        {"coding", SceneType::coding},      {"writing", SceneType::writing},
        {"email", SceneType::email},        {"chat", SceneType::chat},
        {"search", SceneType::search},      {"general", SceneType::general},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseSceneType(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(SharedModels, PhaseLabelsAreNotRawValues)
{
    // Idle has no label at all, which is different from an empty label.
    EXPECT_EQ(label(FloatingIndicatorPhase::idle), std::nullopt);
    const char *const labels[] = {"录音", "识别", "优化", "输入", "已复制", "错误"};
    // Starts at 1 to pass over idle, so the labels sit one place lower than the phases: phase 1,
    // recording, is compared with labels[0]. A new phase needs a label in the array above as well.
    for (std::size_t i = 1; i < kAllFloatingIndicatorPhases.size(); ++i) {
        SCOPED_TRACE(labels[i - 1]);
        EXPECT_EQ(label(kAllFloatingIndicatorPhases[i]), QString::fromUtf8(labels[i - 1]));
    }
}

TEST(SharedModels, SidebarListsElevenPagesWithTranslatorThird)
{
    EXPECT_EQ(kAllSidebarItems.size(), 11u);
    EXPECT_EQ(kAllSidebarItems[2], SidebarItem::translator);
}
