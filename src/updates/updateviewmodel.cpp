/*
 * Turns the update checker's phase into symbols, texts, flags and button rows for two styles of
 * view. Nothing is cached: each getter asks the checker or the localizer at the moment of the
 * call, and the signals wired in the constructor only tell the views to read again. Presses travel
 * the other way, as action words through trigger to the checker, and a phase change they cause
 * comes back through changed.
 */
#include "updates/updateviewmodel.h"

#include "settings/localization.h"
#include "settings/localizer.h"
#include "updates/appupdatechecker.h"

#include <QUrl>
#include <QVariantMap>

namespace parlendo {

namespace {

using Kind = AppUpdatePhase::Kind;

// titleKey is a localization key, not text to show; title() looks it up.
struct PhaseRow {
    const char *symbol;
    const char *titleKey;
};

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind here.
PhaseRow phaseRow(Kind kind)
{
    switch (kind) {
    case Kind::idle:
        return {"arrow.down.to.line.circle.fill", textKey("update.phase.new_version")};
    case Kind::downloading:
        return {"arrow.down.circle.fill", textKey("update.phase.downloading")};
    case Kind::downloaded:
        return {"checkmark.circle.fill", textKey("update.phase.downloaded")};
    case Kind::installing:
        return {"gear.circle.fill", textKey("update.phase.installing")};
    case Kind::failed:
        return {"exclamationmark.triangle.fill", textKey("update.phase.failed")};
    }
    return {"", ""};
}

QVariantMap button(const char *role, const char *symbol, const QString &text, const char *action)
{
    return {{"role", QString::fromLatin1(role)},
            {"symbol", QString::fromLatin1(symbol)},
            {"text", text},
            {"action", QString::fromLatin1(action)}};
}

}  // namespace

UpdateViewModel::UpdateViewModel(AppUpdateChecker &checker, Localizer &localizer, Style style, QObject *parent)
    : QObject(parent),
      m_checker(checker),
      m_localizer(localizer),
      m_style(style)
{
    connect(&checker, &AppUpdateChecker::phaseChanged, this, &UpdateViewModel::changed);
    connect(&checker, &AppUpdateChecker::latestVersionChanged, this, &UpdateViewModel::changed);
    // notesHtml has a notify signal of its own, while showNotes depends on the notes too but
    // listens to changed, so both must be sent.
    connect(&checker, &AppUpdateChecker::releaseNotesChanged, this, [this] {
        emit notesChanged();
        emit changed();
    });
    // Since no translated text is stored, asking the views to read again is enough to switch
    // language.
    connect(&localizer, &Localizer::localeChanged, this, &UpdateViewModel::changed);
}

const AppUpdatePhase &UpdateViewModel::currentPhase() const { return m_checker.phase(); }

QString UpdateViewModel::notesHtml() const { return m_checker.releaseNotesHtml(); }

// Looks the key up in the localizer's present locale on each call, so callers must not keep the
// result across a language change.
QString UpdateViewModel::text(const char *key) const
{
    return localizedText(QString::fromLatin1(key), m_localizer.supportedLocale());
}

QString UpdateViewModel::phase() const { return phaseName(currentPhase().kind); }

QString UpdateViewModel::headerSymbol() const { return QString::fromLatin1(phaseRow(currentPhase().kind).symbol); }

QString UpdateViewModel::badgeTone() const
{
    if (m_style == Style::sheet && currentPhase().is(Kind::downloaded))
        return QStringLiteral("green");
    if (m_style == Style::sheet && currentPhase().is(Kind::failed))
        return QStringLiteral("red");
    return QStringLiteral("accent");
}

QString UpdateViewModel::title() const { return text(phaseRow(currentPhase().kind).titleKey); }

QString UpdateViewModel::currentVersion() const { return m_checker.currentVersion(); }

QString UpdateViewModel::versionBadge() const { return QStringLiteral("v") + m_checker.latestVersion(); }

QString UpdateViewModel::description() const { return text(textKey("update.force.description")); }

bool UpdateViewModel::showNotes() const
{
    // The source notes decide, not the converted HTML. Without notes, neither style shows the
    // section in any phase.
    if (m_checker.releaseNotes().isEmpty())
        return false;
    // The sheet keeps the notes in view through all phases; the overlay shows them only until the
    // download starts.
    return m_style == Style::sheet || currentPhase().is(Kind::idle);
}

QString UpdateViewModel::notesHeader() const { return text(textKey("update.release_notes")); }

double UpdateViewModel::progress() const
{
    // Outside a download the value is a plain 0, whatever the phase object holds, so percentText
    // then reads 0%.
    return currentPhase().is(Kind::downloading) ? currentPhase().progress : 0.0;
}

QString UpdateViewModel::percentFigure(double progress)
{
    return QString::number(static_cast<qint64>(progress * 100)) + QLatin1Char('%');
}

QString UpdateViewModel::progressLabel() const { return text(textKey("update.downloading_progress")); }

QString UpdateViewModel::installingText() const { return text(textKey("update.installing_restart")); }

QString UpdateViewModel::failureMessage() const { return currentPhase().message; }

// Builds the rows from phase and style. When idle, the sheet gets two rows of one button, download
// and later; the overlay gets the download row alone. The same holds after a download or a
// failure: only the sheet gains a dismiss row, so the overlay offers no way to put the update off.
QVariantList UpdateViewModel::buttonRows() const
{
    const bool sheet = m_style == Style::sheet;
    QVariantList rows;
    // One row of buttons; kept as one element (a list appended to a list would be spliced in).
    auto addRow = [&rows](QVariantList row) { rows.append(QVariant(row)); };
    switch (currentPhase().kind) {
    case Kind::idle:
        addRow({button("accent", "arrow.down.circle.fill",
                       sheet ? text(textKey("update.download_update")) : text(textKey("update.force.download_now")),
                       "download")});
        if (sheet)
            addRow({button("text", "", text(textKey("update.later")), "dismiss")});
        break;
    case Kind::downloading:
        addRow({button(sheet ? "quiet" : "text", "", text(textKey("update.cancel_download")), "cancel")});
        break;
    case Kind::downloaded:
        addRow({button("accent", "arrow.clockwise.circle.fill", text(textKey("update.restart_update")), "install")});
        if (sheet)
            addRow({button("text", "", text(textKey("update.restart_later")), "dismiss")});
        break;
    // No rows in either style: once installing, there is nothing to press.
    case Kind::installing:
        break;
    case Kind::failed:
        // Both buttons share one row. Retry sends the same "download" action as the first attempt,
        // so trigger needs no case for it.
        addRow({button("retry", "arrow.clockwise", text(textKey("update.retry")), "download"),
                button("browser", "", text(textKey("update.browser_download")), "browser")});
        if (sheet)
            addRow({button("text", "", text(textKey("update.close")), "dismiss")});
        break;
    }
    return rows;
}

// The words must match the actions given out by buttonRows; an unknown one does nothing. The style
// is tested for "dismiss" here as well, so an overlay that sends it still cannot close itself this
// way.
void UpdateViewModel::trigger(const QString &action)
{
    if (action == QLatin1String("download"))
        m_checker.downloadUpdate();
    else if (action == QLatin1String("cancel"))
        m_checker.cancelUpdateDownload();
    else if (action == QLatin1String("install"))
        m_checker.installUpdate();
    else if (action == QLatin1String("browser"))
        m_checker.openDownloadPage();
    else if (action == QLatin1String("dismiss") && m_style == Style::sheet)
        emit dismissRequested();
}

// Strict parsing gives an invalid QUrl for a malformed address, where Qt's default mode would try
// to repair it.
void UpdateViewModel::openLink(const QString &address) { m_checker.openWebAddress(QUrl(address, QUrl::StrictMode)); }

}  // namespace parlendo
