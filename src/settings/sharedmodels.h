#pragma once

#include <QString>

#include <array>
#include <optional>

namespace parlendo {

// The closed sets of choices the whole app shares. A raw value is what the settings store keeps
// and what the session reports, so every raw value below is exchanged data: byte for byte, with
// its Chinese texts, blanks and symbols. What the user sees is the localised name, never these.
// Declaration order is the order of every picker and of the sidebar.

// The speech recogniser a session uses ("asr_provider").
enum class ASRProviderType {
    apple,         // "Apple Speech"
    whisperLocal,  // "Whisper 本地"
    senseVoice,    // "SenseVoice"
    paraformer,    // "Paraformer"
    qwen3ASR,      // "Qwen3 ASR"
};

// What the text of one session is for. No raw value: never stored.
enum class SessionMode { transcribe, translate, rewrite };

// The session controller's state; the raw value is the text the state-change callback carries.
enum class VoiceSessionState {
    idle,        // "Idle"
    armed,       // "Armed"
    recording,   // "Recording"
    finalizing,  // "Finalizing"
    committed,   // "Committed"
    cancelled,   // "Cancelled"
};

// The kind of application that has the focus. No raw value: never stored.
enum class SceneType { coding, writing, email, chat, search, general };

// The modifier held to speak ("hotkey_type"). The raw values are the old labels themselves:
// side word, blank, key symbol (U+2318 ⌘, U+2303 ⌃, U+2325 ⌥), blank, key name.
enum class HotkeyType {
    fn,            // "Fn"
    rightCommand,  // "右 ⌘ Command"
    leftControl,   // "左 ⌃ Control"
    rightControl,  // "右 ⌃ Control"
    rightOption,   // "右 ⌥ Option"
    leftOption,    // "左 ⌥ Option"
};

// The modifier tapped twice to open the translator ("translator_hotkey").
enum class TranslatorHotkeyType {
    doubleCmd,      // "double_cmd"
    doubleOption,   // "double_option"
    doubleShift,    // "double_shift"
    doubleControl,  // "double_control"
};

// Whether the translator's key stays unbound because the window manager owns it: under sway (the
// only wlroots compositor the app binds keys with) Super is sway's own modifier, and binding both Super keys for the
// double tap would take every Super shortcut of sway's while the app runs.
bool windowManagerKeepsTranslatorKey(TranslatorHotkeyType hotkey, bool underSway);

// The local language-model runtime that corrects text ("correction_backend").
enum class CorrectionBackend {
    disabled,  // "关闭"
    llamaCpp,  // "llama.cpp"
    appleMlx,  // "Apple MLX"
};

// The look of the recording indicator ("overlay_indicator_style").
enum class OverlayIndicatorStyle {
    floatingRing,    // "floating_ring"
    screenEdgeGlow,  // "screen_edge_glow"
    notchPill,       // "notch_pill"
    spatialBubble,   // "spatial_bubble"
    threeBody,       // "three_body"
    waveRipple,      // "wave_ripple"
};

// Light or dark window appearance ("appearance_mode").
enum class AppearanceMode {
    light,  // "浅色"
    dark,   // "深色"
};

// The colour palette ("theme_palette").
enum class ThemePalette {
    peachCoral,     // "peach"
    lavenderDream,  // "lavender"
    sproutling,     // "sprout"
};

// The main window's sidebar pages, in the order shown; raw values are the Chinese page titles.
enum class SidebarItem {
    dashboard,   // "主页"
    voiceInput,  // "语音输入"
    translator,  // "翻译"
    history,     // "历史记录"
    models,      // "模型管理"
    laboratory,  // "实验室"
    hotkey,      // "快捷键"
    appearance,  // "个性化"
    privacy,     // "隐私承诺"
    settings,    // "设置"
    debugLogs,   // "调试日志"
};

// The phase the recording indicators show; each raw value is the case's own name.
enum class FloatingIndicatorPhase { idle, recording, transcribing, optimizing, committing, copied, error };

// The kind of a user-added lab model and the file format of a lab correction model; written into
// the lab lists' JSON as their raw values ("whisper", "correction"; "gguf", "mlx").
enum class LabModelType { whisper, correction };
enum class LabCorrectionFormat { gguf, mlx };

inline constexpr std::array kAllASRProviderTypes{
    ASRProviderType::apple,      ASRProviderType::whisperLocal, ASRProviderType::senseVoice,
    ASRProviderType::paraformer, ASRProviderType::qwen3ASR,
};
inline constexpr std::array kAllSessionModes{SessionMode::transcribe, SessionMode::translate, SessionMode::rewrite};
inline constexpr std::array kAllVoiceSessionStates{
    VoiceSessionState::idle,       VoiceSessionState::armed,     VoiceSessionState::recording,
    VoiceSessionState::finalizing, VoiceSessionState::committed, VoiceSessionState::cancelled,
};
inline constexpr std::array kAllSceneTypes{
    SceneType::coding, SceneType::writing, SceneType::email, SceneType::chat, SceneType::search, SceneType::general,
};
inline constexpr std::array kAllHotkeyTypes{
    HotkeyType::fn,           HotkeyType::rightCommand, HotkeyType::leftControl,
    HotkeyType::rightControl, HotkeyType::rightOption,  HotkeyType::leftOption,
};
inline constexpr std::array kAllTranslatorHotkeyTypes{
    TranslatorHotkeyType::doubleCmd,
    TranslatorHotkeyType::doubleOption,
    TranslatorHotkeyType::doubleShift,
    TranslatorHotkeyType::doubleControl,
};
inline constexpr std::array kAllCorrectionBackends{
    CorrectionBackend::disabled,
    CorrectionBackend::llamaCpp,
    CorrectionBackend::appleMlx,
};
inline constexpr std::array kAllOverlayIndicatorStyles{
    OverlayIndicatorStyle::floatingRing,  OverlayIndicatorStyle::screenEdgeGlow, OverlayIndicatorStyle::notchPill,
    OverlayIndicatorStyle::spatialBubble, OverlayIndicatorStyle::threeBody,      OverlayIndicatorStyle::waveRipple,
};
inline constexpr std::array kAllAppearanceModes{AppearanceMode::light, AppearanceMode::dark};
inline constexpr std::array kAllThemePalettes{
    ThemePalette::peachCoral,
    ThemePalette::lavenderDream,
    ThemePalette::sproutling,
};
inline constexpr std::array kAllSidebarItems{
    SidebarItem::dashboard, SidebarItem::voiceInput, SidebarItem::translator, SidebarItem::history,
    SidebarItem::models,    SidebarItem::laboratory, SidebarItem::hotkey,     SidebarItem::appearance,
    SidebarItem::privacy,   SidebarItem::settings,   SidebarItem::debugLogs,
};
inline constexpr std::array kAllFloatingIndicatorPhases{
    FloatingIndicatorPhase::idle,       FloatingIndicatorPhase::recording,  FloatingIndicatorPhase::transcribing,
    FloatingIndicatorPhase::optimizing, FloatingIndicatorPhase::committing, FloatingIndicatorPhase::copied,
    FloatingIndicatorPhase::error,
};
inline constexpr std::array kAllLabModelTypes{LabModelType::whisper, LabModelType::correction};
inline constexpr std::array kAllLabCorrectionFormats{LabCorrectionFormat::gguf, LabCorrectionFormat::mlx};

QString rawValue(ASRProviderType value);
QString rawValue(VoiceSessionState value);
QString rawValue(HotkeyType value);
QString rawValue(TranslatorHotkeyType value);
QString rawValue(CorrectionBackend value);
QString rawValue(OverlayIndicatorStyle value);
QString rawValue(AppearanceMode value);
QString rawValue(ThemePalette value);
QString rawValue(SidebarItem value);
QString rawValue(FloatingIndicatorPhase value);
QString rawValue(LabModelType value);
QString rawValue(LabCorrectionFormat value);

// The case whose raw value equals the whole text (case-sensitive, no trimming); nothing for any
// other text. Callers choose their own default.
std::optional<ASRProviderType> asrProviderTypeFromRawValue(const QString &text);
std::optional<VoiceSessionState> voiceSessionStateFromRawValue(const QString &text);
std::optional<HotkeyType> hotkeyTypeFromRawValue(const QString &text);
std::optional<TranslatorHotkeyType> translatorHotkeyTypeFromRawValue(const QString &text);
std::optional<CorrectionBackend> correctionBackendFromRawValue(const QString &text);
std::optional<OverlayIndicatorStyle> overlayIndicatorStyleFromRawValue(const QString &text);
std::optional<AppearanceMode> appearanceModeFromRawValue(const QString &text);
std::optional<ThemePalette> themePaletteFromRawValue(const QString &text);
std::optional<SidebarItem> sidebarItemFromRawValue(const QString &text);
std::optional<FloatingIndicatorPhase> floatingIndicatorPhaseFromRawValue(const QString &text);
std::optional<LabModelType> labModelTypeFromRawValue(const QString &text);
std::optional<LabCorrectionFormat> labCorrectionFormatFromRawValue(const QString &text);

// Reads "overlay_indicator_style": a current raw value, or one of the labels older versions stored
// ("灵动岛", "三体", "window_aurora", …; exact match). Nothing for anything else.
std::optional<OverlayIndicatorStyle> overlayIndicatorStyleFromStoredValue(const QString &text);

// Turns a free text (a classifier's answer, a cached scene) into a scene; never fails. Plain
// substring tests on the lower-cased text, first hit wins, so "guide" is coding and "notebook" writing.
SceneType parseSceneType(const QString &text);

// The short status word of a phase ("录音", "识别", …); nothing for idle. Not the raw value.
std::optional<QString> label(FloatingIndicatorPhase phase);

}  // namespace parlendo
