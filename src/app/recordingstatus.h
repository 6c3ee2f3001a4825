#pragma once

#include <QObject>
#include <QString>

namespace parlendo {

// The session's state text as the tray menu shows it: "待机" until the main view reports the
// session's first transition, then the raw value of its last state. GUI thread only.
class RecordingStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateText READ stateText WRITE setStateText NOTIFY stateTextChanged)
public:
    using QObject::QObject;

    QString stateText() const { return m_stateText; }
    // An equal text changes nothing and notifies no one.
    void setStateText(const QString &text);

signals:
    void stateTextChanged();

private:
    QString m_stateText = QStringLiteral("待机");
};

}  // namespace parlendo
