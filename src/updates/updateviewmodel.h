#pragma once

#include "updates/updatephase.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <qqmlintegration.h>

namespace parlendo {

class AppUpdateChecker;
class Localizer;

// What the update sheet or the forced-update overlay shows for the checker's phase, with every
// text already looked up in the interface language: the views only lay it out. Buttons come as
// rows of {role, symbol, text, action}; a view calls trigger(action) for a press. Roles:
// "accent", "quiet", "retry", "browser", "text"; actions: "download", "cancel", "install",
// "browser", "dismiss" (the sheet's later/close: emits dismissRequested, changes nothing). GUI
// thread only; the checker and localizer must outlive it.
class UpdateViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app for the update sheet and the overlay")
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY changed)
    Q_PROPERTY(QString badgeTone READ badgeTone NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString versionBadge READ versionBadge NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool showNotes READ showNotes NOTIFY changed)
    Q_PROPERTY(QString notesHeader READ notesHeader NOTIFY changed)
    Q_PROPERTY(QString notesHtml READ notesHtml NOTIFY notesChanged)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY changed)
    Q_PROPERTY(QString installingText READ installingText NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(QVariantList buttonRows READ buttonRows NOTIFY changed)

public:
    enum class Style { sheet, overlay };
    Q_ENUM(Style)

    UpdateViewModel(AppUpdateChecker &checker, Localizer &localizer, Style style, QObject *parent = nullptr);

    QString phase() const;
    QString headerSymbol() const;
    // "accent", "green" or "red": the sheet colours its badge by phase, the overlay always accent.
    QString badgeTone() const;
    QString title() const;
    QString currentVersion() const;
    QString versionBadge() const;
    QString description() const;
    bool showNotes() const;
    QString notesHeader() const;
    // Converted once for each release's notes, not at every progress step.
    QString notesHtml() const;
    double progress() const;
    QString percentText() const { return percentFigure(progress()); }
    // The whole percent, cut off (0.999 shows 99%).
    static QString percentFigure(double progress);
    QString progressLabel() const;
    QString installingText() const;
    QString failureMessage() const;
    QVariantList buttonRows() const;

    Q_INVOKABLE void trigger(const QString &action);
    // A release note's link: http(s) only.
    Q_INVOKABLE void openLink(const QString &address);

signals:
    void changed();
    void notesChanged();
    void dismissRequested();

private:
    QString text(const char *key) const;
    const AppUpdatePhase &currentPhase() const;

    AppUpdateChecker &m_checker;
    Localizer &m_localizer;
    const Style m_style;
};

}  // namespace parlendo
