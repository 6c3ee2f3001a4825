/*
 * Decides the scene of a process from what is known locally and leaves the language model to fill
 * the gaps for later. detectScene() looks the process up, then tries the identifier tables, the
 * terminal test, the name keywords and the scene cache, and stops at the first answer. When none
 * answers it returns general and may start a classification, whose result reaches later calls
 * through the cache alone. The tables are scanned from the top, so the order of their rows is part
 * of the result.
 */
#include "correction/scenedetector.h"

#include "core/log.h"
#include "correction/scenename.h"
#include "platform/appidentity/terminalapplications.h"

#include <QPointer>

namespace parlendo {

namespace {

// One table row. The text points at a string literal, which lives as long as the program, so the
// tables can be constexpr and a QStringView can be made from a row without copying it.
struct SceneRow {
    const char16_t *text;
    SceneType scene;
};

using S = SceneType;

// clang-format off
constexpr SceneRow kBundlePrefixes[] = {
    {u"com.apple.dt.", S::coding}, {u"com.microsoft.VSCode", S::coding}, {u"com.todesktop.", S::coding},
    {u"com.jetbrains.", S::coding}, {u"com.googlecode.iterm2", S::coding}, {u"dev.warp.", S::coding},
    {u"dev.zed.", S::coding}, {u"com.sublimetext.", S::coding}, {u"com.panic.Nova", S::coding},
    {u"com.barebones.bbedit", S::coding}, {u"com.coteditor.", S::coding}, {u"io.github.neovide", S::coding},
    {u"org.vim.", S::coding}, {u"com.apple.Terminal", S::coding}, {u"com.github.GitHubDesktop", S::coding},
    {u"com.sourcetreeapp.", S::coding}, {u"com.tower.", S::coding}, {u"com.salvorind.ghostty", S::coding},
    {u"org.alacritty", S::coding}, {u"net.brenquistor.kitty", S::coding}, {u"co.zeit.hyper", S::coding},
    {u"com.github.olvik.wezterm", S::coding}, {u"com.quorvalenti.rio", S::coding}, {u"org.tabby", S::coding},
    {u"com.exafunction.windsurf", S::coding}, {u"com.trae.app", S::coding}, {u"com.voideditor.Void", S::coding},
    {u"com.vscodium", S::coding}, {u"io.lapce", S::coding}, {u"app.codeedit.CodeEdit", S::coding},
    {u"com.rstudio.positron", S::coding},
    {u"com.apple.mail", S::email}, {u"com.microsoft.Outlook", S::email}, {u"com.readdle.smartemail", S::email},
    {u"com.airmailapp.", S::email}, {u"io.mimestream.", S::email}, {u"com.canarymail.", S::email},
    {u"com.newtonhq.", S::email},
    {u"com.tinyspeck.slackmacgap", S::chat}, {u"com.apple.MobileSMS", S::chat}, {u"ru.keepcoder.Telegram", S::chat},
    {u"com.microsoft.teams", S::chat}, {u"us.zoom.xos", S::chat}, {u"com.discord.", S::chat},
    {u"com.tencent.xinWeChat", S::chat}, {u"com.tencent.wecom", S::chat}, {u"com.bytedance.lark", S::chat},
    {u"com.alibaba.DingTalk", S::chat}, {u"com.tencent.qq", S::chat}, {u"com.whatsapp.", S::chat},
    {u"com.google.Chrome", S::search}, {u"com.apple.Safari", S::search}, {u"org.mozilla.firefox", S::search},
    {u"company.thebrowser.Browser", S::search}, {u"com.microsoft.edgemac", S::search},
    {u"com.brave.Browser", S::search}, {u"com.operasoftware.", S::search},
    {u"com.apple.Pages", S::writing}, {u"com.microsoft.Word", S::writing}, {u"notion.id", S::writing},
    {u"net.shinyfrog.bear", S::writing}, {u"md.obsidian", S::writing}, {u"com.mendrosk.macdown", S::writing},
    {u"abnerworks.Typora", S::writing}, {u"com.ulyssesapp.", S::writing}, {u"com.craft.desktop", S::writing},
    {u"pro.writer.", S::writing}, {u"com.literatureandlatte.scrivener", S::writing}, {u"com.apple.Notes", S::writing},
    {u"com.automattic.simplenote", S::writing},
};

// The same applications on a Linux desktop: desktop entry ids (native and Flatpak) and the
// WM_CLASS class of their windows when no desktop entry is found. The desktop's own mail clients
// and browser stand where the macOS ones stand; terminals are told apart by
// isTerminalApplication, whatever name the session gives them. Matched as whole leading components
// (see matchesLeadingComponents), since short ids such as "code" or "zoom" begin other ids too.
constexpr SceneRow kLinuxIds[] = {
    {u"code", S::coding}, {u"Code", S::coding}, {u"com.visualstudio.code", S::coding}, {u"codium", S::coding},
    {u"VSCodium", S::coding}, {u"cursor", S::coding}, {u"Cursor", S::coding}, {u"jetbrains-", S::coding},
    {u"sublime_text", S::coding}, {u"Sublime_text", S::coding}, {u"zed", S::coding},
    {u"neovide", S::coding}, {u"nvim", S::coding}, {u"gvim", S::coding},
    {u"Gvim", S::coding}, {u"emacs", S::coding}, {u"Emacs", S::coding}, {u"org.gnu.emacs", S::coding},
    {u"github-desktop", S::coding}, {u"GitHub Desktop", S::coding}, {u"io.github.shiftey.Desktop", S::coding},
    {u"hyper", S::coding}, {u"Hyper", S::coding}, {u"tabby", S::coding},
    {u"windsurf", S::coding}, {u"Windsurf", S::coding}, {u"dev.lapce.lapce", S::coding}, {u"lapce", S::coding},
    {u"positron", S::coding}, {u"Positron", S::coding},
    {u"thunderbird", S::email}, {u"Thunderbird", S::email}, {u"org.mozilla.Thunderbird", S::email},
    {u"net.thunderbird.Thunderbird", S::email}, {u"org.gnome.Evolution", S::email}, {u"evolution", S::email},
    {u"Evolution", S::email}, {u"org.gnome.Geary", S::email}, {u"geary", S::email}, {u"org.kde.kmail2", S::email},
    {u"kmail", S::email},
    {u"slack", S::chat}, {u"Slack", S::chat}, {u"com.slack.Slack", S::chat}, {u"org.telegram.desktop", S::chat},
    {u"telegram-desktop", S::chat}, {u"telegramdesktop", S::chat}, {u"TelegramDesktop", S::chat},
    {u"teams-for-linux", S::chat}, {u"com.github.IsmaelMartinez.teams_for_linux", S::chat},
    {u"us.zoom.Zoom", S::chat}, {u"Zoom", S::chat}, {u"zoom", S::chat}, {u"discord", S::chat},
    {u"Discord", S::chat}, {u"com.discordapp.Discord", S::chat}, {u"wechat", S::chat}, {u"com.tencent.WeChat", S::chat},
    {u"com.qq.QQ", S::chat}, {u"bytedance-feishu", S::chat}, {u"feishu", S::chat}, {u"com.alibabainc.dingtalk", S::chat},
    {u"dingtalk", S::chat},
    {u"firefox", S::search}, {u"Firefox", S::search}, {u"google-chrome", S::search}, {u"Google-chrome", S::search},
    {u"chromium", S::search}, {u"Chromium", S::search}, {u"org.chromium.Chromium", S::search},
    {u"microsoft-edge", S::search}, {u"Microsoft-edge", S::search}, {u"com.microsoft.Edge", S::search},
    {u"brave-browser", S::search}, {u"Brave-browser", S::search}, {u"opera", S::search}, {u"Opera", S::search},
    {u"com.opera.Opera", S::search}, {u"org.gnome.Epiphany", S::search}, {u"epiphany", S::search},
    {u"libreoffice-writer", S::writing}, {u"org.libreoffice.LibreOffice.writer", S::writing},
    {u"notion-app", S::writing}, {u"obsidian", S::writing}, {u"typora", S::writing}, {u"Typora", S::writing},
    {u"io.typora.Typora", S::writing}, {u"simplenote", S::writing}, {u"Simplenote", S::writing},
    {u"com.simplenote.Simplenote", S::writing},
};

// Rows must be lower case, since the name is lowered before the search and a capital here would
// never match. A keyword also matches inside a longer word. The groups are ordered: a name holding
// both "mail" and "notes" and no coding keyword counts as email, because the email rows come
// first.
constexpr SceneRow kNameKeywords[] = {
    {u"terminal", S::coding}, {u"console", S::coding}, {u"xcode", S::coding}, {u"code", S::coding},
    {u"vim", S::coding}, {u"emacs", S::coding}, {u"zed", S::coding}, {u"warp", S::coding}, {u"nova", S::coding},
    {u"bbedit", S::coding}, {u"sublime", S::coding}, {u"jetbrains", S::coding}, {u"android studio", S::coding},
    {u"cursor", S::coding}, {u"ghostty", S::coding}, {u"alacritty", S::coding}, {u"wezterm", S::coding},
    {u"kitty", S::coding}, {u"windsurf", S::coding}, {u"trae", S::coding}, {u"vscodium", S::coding},
    {u"lapce", S::coding}, {u"codeedit", S::coding}, {u"positron", S::coding}, {u"void", S::coding},
    {u"hyper", S::coding}, {u"tabby", S::coding}, {u"rio", S::coding},
    {u"mail", S::email}, {u"outlook", S::email}, {u"spark", S::email},
    {u"slack", S::chat}, {u"telegram", S::chat}, {u"discord", S::chat}, {u"wechat", S::chat},
    {u"messages", S::chat}, {u"teams", S::chat}, {u"zoom", S::chat}, {u"feishu", S::chat}, {u"lark", S::chat},
    {u"dingtalk", S::chat},
    {u"chrome", S::search}, {u"safari", S::search}, {u"firefox", S::search}, {u"arc", S::search},
    {u"edge", S::search}, {u"brave", S::search},
    {u"pages", S::writing}, {u"word", S::writing}, {u"notion", S::writing}, {u"bear", S::writing},
    {u"obsidian", S::writing}, {u"typora", S::writing}, {u"ulysses", S::writing}, {u"craft", S::writing},
    {u"scrivener", S::writing}, {u"notes", S::writing},
};
// clang-format on

// The id is the row, or begins with it followed by a "." or "-" ("code-insiders", "zoom.desktop"),
// or the row itself ends in one ("jetbrains-"): "zed" is not "zedmonkey".
bool matchesLeadingComponents(const QString &id, QStringView row)
{
    // Case-sensitive, which is why some applications have two rows, such as "code" and "Code".
    if (!id.startsWith(row))
        return false;
    // The end of the row already falls on a boundary here: "jetbrains-" accepts "jetbrains-idea"
    // without looking at the "i" that follows.
    if (id.size() == row.size() || row.endsWith(u'.') || row.endsWith(u'-'))
        return true;
    // The id is longer than the row at this point, because it starts with the row and the sizes
    // differ, so the index is in range. For "code-insiders" and the row "code" this reads index 4,
    // the "-", and the row matches; for "codec" it reads "c" and does not.
    const QChar next = id.at(row.size());
    return next == u'.' || next == u'-';
}

}  // namespace

// The two tables are matched differently. A bundle row is a plain prefix that may end in the
// middle of a component, so "com.apple.Safari" also takes "com.apple.SafariTechnologyPreview",
// while a desktop row has to end at a component boundary. No row is empty, so an empty identifier
// matches nothing and gives no scene.
std::optional<SceneType> sceneForBundleIdentifier(const QString &bundleId)
{
    for (const SceneRow &row : kBundlePrefixes) {
        if (bundleId.startsWith(QStringView(row.text)))
            return row.scene;
    }
    for (const SceneRow &row : kLinuxIds) {
        if (matchesLeadingComponents(bundleId, QStringView(row.text)))
            return row.scene;
    }
    return std::nullopt;
}

// "Visual Studio Code" becomes "visual studio code" and is coding by the row "code". An empty name
// contains none of the keywords and gives no scene.
std::optional<SceneType> sceneForApplicationName(const QString &name)
{
    const QString lowered = name.toLower();
    for (const SceneRow &row : kNameKeywords) {
        if (lowered.contains(QStringView(row.text)))
            return row.scene;
    }
    return std::nullopt;
}

// Scene awareness is passed as a function and asked during detection, so a change of the setting
// takes effect without a new detector. The function must not be empty, because calling an empty
// std::function throws.
SceneDetector::SceneDetector(const RunningApplications &applications, SceneCache &cache, SceneClassifier &classifier,
                             std::function<bool()> sceneAwarenessEnabled, QObject *parent)
    : QObject(parent),
      m_applications(applications),
      m_cache(cache),
      m_classifier(classifier),
      m_sceneAwarenessEnabled(std::move(sceneAwarenessEnabled))
{}

// Answers without waiting for the model. Exact knowledge comes before guesses: an identifier found
// in a table wins even when the name holds a keyword of another scene.
SceneType SceneDetector::detectScene(qint64 pid)
{
    const std::optional<RunningApplication> app = m_applications.application(pid);
    // The process may have ended or may not be a known application; without a name or an
    // identifier there is nothing to match or to classify.
    if (!app)
        return SceneType::general;
    if (const auto scene = sceneForBundleIdentifier(app->identifier))
        return *scene;
    // Tested before the keywords, so a terminal whose name happens to contain a keyword of another
    // scene is still coding.
    if (isTerminalApplication(app->identifier) || isTerminalApplication(app->name))
        return SceneType::coding;
    if (const auto scene = sceneForApplicationName(app->name))
        return *scene;
    // The cache is keyed by identifier, and storeScene() refuses an empty one, so there can be an
    // entry to find only when the identifier is known.
    if (!app->identifier.isEmpty()) {
        if (const auto scene = m_cache.cachedScene(app->identifier))
            return *scene;
    }
    // Both texts are needed: the name is what the model is asked about and the identifier is the
    // key its answer is stored under. Without an identifier the answer could not be kept, and the
    // model would be asked in vain. A general answer is not stored either, so such an application
    // is asked about again at a later detection.
    if (m_sceneAwarenessEnabled() && !app->name.isEmpty() && !app->identifier.isEmpty())
        classifyInBackground(app->name, app->identifier);
    // The classifier never answers from inside its call, so this result does not depend on whether
    // a classification was started.
    return SceneType::general;
}

void SceneDetector::classifyInBackground(const QString &name, const QString &bundleId)
{
    // The answer may come after this detector is gone (the app quitting mid-classification).
    QPointer<SceneDetector> self(this);
    // The name and identifier are captured by value, because the references passed in belong to
    // detectScene()'s local application record, which is gone by the time the answer comes.
    m_classifier.classifyScene(name, [self, name, bundleId](SceneType scene) {
        // The detector is tested first, since the cache is reached through it. A general answer is
        // dropped here as well as in storeScene(); otherwise the line below would report a store
        // that did not happen.
        if (!self || scene == SceneType::general)
            return;
        self->m_cache.storeScene(bundleId, scene);
        printLine(QStringLiteral("💾 [场景缓存] '") + name + QStringLiteral("' (") + bundleId + QStringLiteral(") → ")
                  + sceneName(scene));
    });
}

}  // namespace parlendo
