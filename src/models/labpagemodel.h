#pragma once

#include "models/laboratory.h"
#include "models/reloadactivemodels.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace parlendo {

// The lab page's own state, made with each page: the URL panels' texts and visibility, the alert,
// and the copies of the structured-output settings, which it writes back at every change. While it
// lives it is the page the lab speaks to, and every change of the chosen Whisper or correction
// model reloads the models (not its creation). A page made during a download shows that download
// in its open panel, with its address and name. GUI thread.
class LabPageModel : public QObject, public LabPage {
    Q_OBJECT
    Q_PROPERTY(QObject *whisperModels READ whisperModels CONSTANT)
    Q_PROPERTY(QObject *correctionModels READ correctionModels CONSTANT)
    Q_PROPERTY(QObject *whisperDownload READ whisperDownload CONSTANT)
    Q_PROPERTY(QObject *correctionDownload READ correctionDownload CONSTANT)
    Q_PROPERTY(bool whisperBusy READ whisperBusy NOTIFY busyChanged)
    Q_PROPERTY(bool correctionBusy READ correctionBusy NOTIFY busyChanged)

    Q_PROPERTY(QString whisperUrl MEMBER m_whisperUrl NOTIFY panelsChanged)
    Q_PROPERTY(QString whisperName MEMBER m_whisperName NOTIFY panelsChanged)
    Q_PROPERTY(bool showWhisperPanel MEMBER m_showWhisperPanel NOTIFY panelsChanged)
    Q_PROPERTY(QString correctionUrl MEMBER m_correctionUrl NOTIFY panelsChanged)
    Q_PROPERTY(QString correctionName MEMBER m_correctionName NOTIFY panelsChanged)
    Q_PROPERTY(bool showCorrectionPanel MEMBER m_showCorrectionPanel NOTIFY panelsChanged)

    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
    Q_PROPERTY(bool showAlert READ showAlert NOTIFY alertChanged)

    Q_PROPERTY(bool structuredOutputEnabled READ structuredOutputEnabled WRITE setStructuredOutputEnabled NOTIFY
                   structuredOutputChanged)
    Q_PROPERTY(bool structuredOutputUseCustom READ structuredOutputUseCustom WRITE setStructuredOutputUseCustom NOTIFY
                   structuredOutputChanged)
    Q_PROPERTY(QString structuredOutputPrompt READ structuredOutputPrompt WRITE setStructuredOutputPrompt NOTIFY
                   structuredOutputChanged)
    Q_PROPERTY(QString promptInEffect READ promptInEffect NOTIFY structuredOutputChanged)
    Q_PROPERTY(bool correctionDisabled READ correctionDisabled NOTIFY correctionDisabledChanged)
public:
    LabPageModel(Laboratory &lab, ReloadActiveModels reload, QObject *parent = nullptr);
    ~LabPageModel() override;

    QObject *whisperModels() const { return &m_lab.whisperModels(); }
    QObject *correctionModels() const { return &m_lab.correctionModels(); }
    QObject *whisperDownload() const { return &m_lab.whisperDownload(); }
    QObject *correctionDownload() const { return &m_lab.correctionDownload(); }
    bool whisperBusy() const { return m_lab.isBusy(LabModelType::whisper); }
    bool correctionBusy() const { return m_lab.isBusy(LabModelType::correction); }

    QString alertTitle() const { return m_alertTitle; }
    QString alertMessage() const { return m_alertMessage; }
    bool showAlert() const { return m_showAlert; }

    bool structuredOutputEnabled() const { return m_structuredOutputEnabled; }
    bool structuredOutputUseCustom() const { return m_structuredOutputUseCustom; }
    QString structuredOutputPrompt() const { return m_structuredOutputPrompt; }
    void setStructuredOutputEnabled(bool enabled);
    void setStructuredOutputUseCustom(bool useCustom);
    void setStructuredOutputPrompt(const QString &prompt);
    QString promptInEffect() const;
    bool correctionDisabled() const;

    // The panels' download buttons: the typed address is checked first.
    Q_INVOKABLE void startWhisperDownload();
    Q_INVOKABLE void startCorrectionDownload();
    // The pickers' choices.
    Q_INVOKABLE void importWhisperFile(const QUrl &file);
    Q_INVOKABLE void importGGUFFile(const QUrl &file);
    Q_INVOKABLE void importMLXFolder(const QUrl &folder);
    // The rows' switches and delete buttons; `card` is "whisper" or "correction".
    Q_INVOKABLE void activate(const QString &card, const QString &id);
    Q_INVOKABLE void deactivate(const QString &card);
    Q_INVOKABLE void remove(const QString &card, const QString &id);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void dismissAlert();

    void presentAlert(const QString &title, const QString &message) override;
    void downloadEnded(LabModelType card) override;

signals:
    void busyChanged();
    void panelsChanged();
    void alertChanged();
    void structuredOutputChanged();
    void correctionDisabledChanged();

private:
    void startDownload(LabModelType card, const QString &typedUrl, const QString &typedName);
    void showRunningDownload(const LabDownload &download, QString &url, QString &name, bool &shown);

    Laboratory &m_lab;
    ReloadActiveModels m_reload;
    QString m_whisperUrl;
    QString m_whisperName;
    bool m_showWhisperPanel = false;
    QString m_correctionUrl;
    QString m_correctionName;
    bool m_showCorrectionPanel = false;
    QString m_alertTitle;
    QString m_alertMessage;
    bool m_showAlert = false;
    bool m_structuredOutputEnabled;
    bool m_structuredOutputUseCustom;
    QString m_structuredOutputPrompt;
};

}  // namespace parlendo
