/*
 * Translates the shared enums to and from their stored texts through one constant table per enum.
 * The rawValue overloads and the FromRawValue functions are thin wrappers that pick a table and
 * pass it to two templates, so both directions read the same rows and cannot drift apart. Status
 * words, older indicator labels and free scene texts run one way only, from their own tables or
 * rules. Nothing here keeps state between calls.
 */
#include "sharedmodels.h"

namespace parlendo {

namespace {

// One pairing of an enum case with its text; the template lets each table accept cases of its own
// enum only.
template <typename E>
struct Row {
    E value;
    const char *raw;  // UTF-8
};

// Walks the table for the case; the array size is deduced, so a table can grow without a count to
// update.
template <typename E, std::size_t N>
QString rawValueIn(const Row<E> (&rows)[N], E value)
{
    for (const Row<E> &row : rows) {
        if (row.value == value)
            return QString::fromUtf8(row.raw);
    }
    // Tells the compiler that this point is never reached. A case without a row would make that
    // promise false and the behaviour undefined, so every new enum case needs its row in the table
    // first.
    Q_UNREACHABLE();
    return {};
}

// The reverse search: compares the whole text with each row and returns the first match. An empty
// text or one with a trailing blank matches no row and gives nothing, which leaves the default to
// the caller.
template <typename E, std::size_t N>
std::optional<E> caseIn(const Row<E> (&rows)[N], const QString &text)
{
    for (const Row<E> &row : rows) {
        if (text == QString::fromUtf8(row.raw))
            return row.value;
    }
    return std::nullopt;
}

// Changing a text in this table or the raw-value tables below makes values that are already stored
// unreadable; renaming the enum case does not.
constexpr Row<ASRProviderType> kProviders[] = {
    {ASRProviderType::apple, "Apple Speech"},    {ASRProviderType::whisperLocal, "Whisper 本地"},
    {ASRProviderType::senseVoice, "SenseVoice"}, {ASRProviderType::paraformer, "Paraformer"},
    {ASRProviderType::qwen3ASR, "Qwen3 ASR"},
};

constexpr Row<VoiceSessionState> kSessionStates[] = {
    {VoiceSessionState::idle, "Idle"},           {VoiceSessionState::armed, "Armed"},
    {VoiceSessionState::recording, "Recording"}, {VoiceSessionState::finalizing, "Finalizing"},
    {VoiceSessionState::committed, "Committed"}, {VoiceSessionState::cancelled, "Cancelled"},
};

// The key symbols are written as escapes with a plain blank on each side; both blanks are part of
// the compared text.
constexpr Row<HotkeyType> kHotkeys[] = {
    {HotkeyType::fn, "Fn"},
    {HotkeyType::rightCommand, "右 \u2318 Command"},
    {HotkeyType::leftControl, "左 \u2303 Control"},
    {HotkeyType::rightControl, "右 \u2303 Control"},
    {HotkeyType::rightOption, "右 \u2325 Option"},
    {HotkeyType::leftOption, "左 \u2325 Option"},
};

constexpr Row<TranslatorHotkeyType> kTranslatorHotkeys[] = {
    {TranslatorHotkeyType::doubleCmd, "double_cmd"},
    {TranslatorHotkeyType::doubleOption, "double_option"},
    {TranslatorHotkeyType::doubleShift, "double_shift"},
    {TranslatorHotkeyType::doubleControl, "double_control"},
};

constexpr Row<CorrectionBackend> kCorrectionBackends[] = {
    {CorrectionBackend::disabled, "关闭"},
    {CorrectionBackend::llamaCpp, "llama.cpp"},
    {CorrectionBackend::appleMlx, "Apple MLX"},
};

// Current values only. rawValue() writes from this table, so a style read from an older label is
// written back in its current form.
constexpr Row<OverlayIndicatorStyle> kOverlayStyles[] = {
    {OverlayIndicatorStyle::floatingRing, "floating_ring"}, {OverlayIndicatorStyle::screenEdgeGlow, "screen_edge_glow"},
    {OverlayIndicatorStyle::notchPill, "notch_pill"},       {OverlayIndicatorStyle::spatialBubble, "spatial_bubble"},
    {OverlayIndicatorStyle::threeBody, "three_body"},       {OverlayIndicatorStyle::waveRipple, "wave_ripple"},
};

// Labels that earlier versions stored for the indicator style, tried after the raw values in this
// order. None of them leads to spatialBubble or waveRipple.
constexpr Row<OverlayIndicatorStyle> kOlderOverlayLabels[] = {
    {OverlayIndicatorStyle::floatingRing, "悬光晕效果，浮光环"},
    {OverlayIndicatorStyle::screenEdgeGlow, "边框光晕"},
    {OverlayIndicatorStyle::screenEdgeGlow, "屏幕边缘极光"},
    {OverlayIndicatorStyle::notchPill, "灵动岛"},
    {OverlayIndicatorStyle::threeBody, "三体"},
    {OverlayIndicatorStyle::floatingRing, "waveform_ring"},
    {OverlayIndicatorStyle::floatingRing, "波形光环"},
    {OverlayIndicatorStyle::floatingRing, "window_aurora"},
    {OverlayIndicatorStyle::floatingRing, "窗口极光"},
};

constexpr Row<AppearanceMode> kAppearances[] = {
    {AppearanceMode::light, "浅色"},
    {AppearanceMode::dark, "深色"},
};

constexpr Row<ThemePalette> kPalettes[] = {
    {ThemePalette::peachCoral, "peach"},
    {ThemePalette::lavenderDream, "lavender"},
    {ThemePalette::sproutling, "sprout"},
};

constexpr Row<SidebarItem> kSidebarItems[] = {
    {SidebarItem::dashboard, "主页"},   {SidebarItem::voiceInput, "语音输入"}, {SidebarItem::translator, "翻译"},
    {SidebarItem::history, "历史记录"}, {SidebarItem::models, "模型管理"},     {SidebarItem::laboratory, "实验室"},
    {SidebarItem::hotkey, "快捷键"},    {SidebarItem::appearance, "个性化"},   {SidebarItem::privacy, "隐私承诺"},
    {SidebarItem::settings, "设置"},    {SidebarItem::debugLogs, "调试日志"},
};

// Has a row for idle, unlike kPhaseLabels below, since rawValue() must find every case.
constexpr Row<FloatingIndicatorPhase> kPhases[] = {
    {FloatingIndicatorPhase::idle, "idle"},
    {FloatingIndicatorPhase::recording, "recording"},
    {FloatingIndicatorPhase::transcribing, "transcribing"},
    {FloatingIndicatorPhase::optimizing, "optimizing"},
    {FloatingIndicatorPhase::committing, "committing"},
    {FloatingIndicatorPhase::copied, "copied"},
    {FloatingIndicatorPhase::error, "error"},
};

// The words behind label(). Idle is left out on purpose of the lookup: a missing row is how
// label() comes to return nothing.
constexpr Row<FloatingIndicatorPhase> kPhaseLabels[] = {
    {FloatingIndicatorPhase::recording, "录音"},  {FloatingIndicatorPhase::transcribing, "识别"},
    {FloatingIndicatorPhase::optimizing, "优化"}, {FloatingIndicatorPhase::committing, "输入"},
    {FloatingIndicatorPhase::copied, "已复制"},   {FloatingIndicatorPhase::error, "错误"},
};

constexpr Row<LabModelType> kLabModelTypes[] = {
    {LabModelType::whisper, "whisper"},
    {LabModelType::correction, "correction"},
};

constexpr Row<LabCorrectionFormat> kLabCorrectionFormats[] = {
    {LabCorrectionFormat::gguf, "gguf"},
    {LabCorrectionFormat::mlx, "mlx"},
};

// A scene and up to three substrings that lead to it. The needles must be lower case, because
// parseSceneType() lowers the text but not them.
struct SceneRule {
    SceneType scene;
    std::array<const char *, 3> needles;  // unused slots are null
};

}  // namespace

// The argument's enum type selects the overload and with it the table.
QString rawValue(ASRProviderType value) { return rawValueIn(kProviders, value); }
QString rawValue(VoiceSessionState value) { return rawValueIn(kSessionStates, value); }
QString rawValue(HotkeyType value) { return rawValueIn(kHotkeys, value); }
QString rawValue(TranslatorHotkeyType value) { return rawValueIn(kTranslatorHotkeys, value); }
QString rawValue(CorrectionBackend value) { return rawValueIn(kCorrectionBackends, value); }
QString rawValue(OverlayIndicatorStyle value) { return rawValueIn(kOverlayStyles, value); }
QString rawValue(AppearanceMode value) { return rawValueIn(kAppearances, value); }
QString rawValue(ThemePalette value) { return rawValueIn(kPalettes, value); }
QString rawValue(SidebarItem value) { return rawValueIn(kSidebarItems, value); }
QString rawValue(FloatingIndicatorPhase value) { return rawValueIn(kPhases, value); }
QString rawValue(LabModelType value) { return rawValueIn(kLabModelTypes, value); }
QString rawValue(LabCorrectionFormat value) { return rawValueIn(kLabCorrectionFormats, value); }

// These need a name per enum, as overloads cannot differ in their return type alone.
std::optional<ASRProviderType> asrProviderTypeFromRawValue(const QString &text) { return caseIn(kProviders, text); }
std::optional<VoiceSessionState> voiceSessionStateFromRawValue(const QString &text)
{
    return caseIn(kSessionStates, text);
}
std::optional<HotkeyType> hotkeyTypeFromRawValue(const QString &text) { return caseIn(kHotkeys, text); }
std::optional<TranslatorHotkeyType> translatorHotkeyTypeFromRawValue(const QString &text)
{
    return caseIn(kTranslatorHotkeys, text);
}
std::optional<CorrectionBackend> correctionBackendFromRawValue(const QString &text)
{
    return caseIn(kCorrectionBackends, text);
}
std::optional<OverlayIndicatorStyle> overlayIndicatorStyleFromRawValue(const QString &text)
{
    return caseIn(kOverlayStyles, text);
}
std::optional<AppearanceMode> appearanceModeFromRawValue(const QString &text) { return caseIn(kAppearances, text); }
std::optional<ThemePalette> themePaletteFromRawValue(const QString &text) { return caseIn(kPalettes, text); }
std::optional<SidebarItem> sidebarItemFromRawValue(const QString &text) { return caseIn(kSidebarItems, text); }
std::optional<FloatingIndicatorPhase> floatingIndicatorPhaseFromRawValue(const QString &text)
{
    return caseIn(kPhases, text);
}
std::optional<LabModelType> labModelTypeFromRawValue(const QString &text) { return caseIn(kLabModelTypes, text); }
std::optional<LabCorrectionFormat> labCorrectionFormatFromRawValue(const QString &text)
{
    return caseIn(kLabCorrectionFormats, text);
}

// Tries the current values first and the older labels second. For example, "notch_pill" is found
// in the first table, while "灵动岛" misses there and reaches notchPill through the second.
std::optional<OverlayIndicatorStyle> overlayIndicatorStyleFromStoredValue(const QString &text)
{
    if (const auto style = caseIn(kOverlayStyles, text))
        return style;
    return caseIn(kOlderOverlayLabels, text);
}

// Rules are tried from top to bottom and the order decides when a text fits several. "Email
// document" becomes "email document", misses the coding needles, then hits "document" and is
// writing, although the email rule would fit as well.
SceneType parseSceneType(const QString &text)
{
    // Stems are enough for a substring test: "messag" covers both "message" and "messaging". Slots
    // not filled in here are null.
    static constexpr SceneRule rules[] = {
        {SceneType::coding, {"coding", "terminal", "ide"}},
        {SceneType::writing, {"writing", "document", "note"}},
        {SceneType::email, {"email", "mail"}},
        {SceneType::chat, {"chat", "messag"}},
        {SceneType::search, {"search", "browser"}},
    };
    const QString lower = text.toLower();
    for (const SceneRule &rule : rules) {
        for (const char *needle : rule.needles) {
            // The null test must come first. A null needle would act as an empty string, which
            // every text contains, so the first rule with a free slot, email, would catch all that
            // reaches it.
            if (needle && lower.contains(QLatin1String(needle)))
                return rule.scene;
        }
    }
    // An empty text also ends here, since none of the needles is empty.
    return SceneType::general;
}

// Searches by itself instead of using rawValueIn(), which does not allow a case without a row.
std::optional<QString> label(FloatingIndicatorPhase phase)
{
    for (const Row<FloatingIndicatorPhase> &row : kPhaseLabels) {
        if (row.value == phase)
            return QString::fromUtf8(row.raw);
    }
    return std::nullopt;
}

// True for one pair only, doubleCmd under sway; the other three hotkeys give false there, and
// outside sway all four do.
bool windowManagerKeepsTranslatorKey(TranslatorHotkeyType hotkey, bool underSway)
{
    return underSway && hotkey == TranslatorHotkeyType::doubleCmd;
}

}  // namespace parlendo
