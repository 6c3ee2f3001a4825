#pragma once

#include "core/log.h"
#include "voiceinput/pageservices.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

#include <QtQml/qqmlregistration.h>

namespace parlendo {

// The debug-log page: the main window's log lines as rows (oldest first), the count, and the two
// clipboard actions. Rows follow the log row by row (the oldest dropped, the newest added), so a
// view keeps its place; followNewest() asks the view to show the last row whenever the number of
// lines changes. The page never changes the log. GUI thread only.
class DebugLogPageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(parlendo::PageServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(parlendo::SessionLog *log READ log WRITE setLog NOTIFY logChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The localised "debug.record_count"; every "%d" in it stands for the count.
    Q_PROPERTY(QString countFormat READ countFormat WRITE setCountFormat NOTIFY countFormatChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged)
public:
    enum Role { LineRole = Qt::UserRole + 1 };

    explicit DebugLogPageModel(QObject *parent = nullptr);

    PageServices *services() const { return m_services; }
    void setServices(PageServices *services);
    SessionLog *log() const { return m_log; }
    void setLog(SessionLog *log);
    QString countFormat() const { return m_countFormat; }
    void setCountFormat(const QString &format);

    int count() const { return int(m_lines.size()); }
    QString countText() const;
    QStringList lines() const { return m_lines; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the clipboard with every line, joined by line feeds (none after the last).
    Q_INVOKABLE void copyAllLogs();
    // Leaves an empty text on the clipboard; the log stays as it is.
    Q_INVOKABLE void clearPasteboard();

signals:
    void servicesChanged();
    void logChanged();
    void countChanged();
    void countFormatChanged();
    void countTextChanged();
    void followNewest();

private:
    void syncLines();
    void putOnClipboard(const QString &text);

    QPointer<PageServices> m_services;
    QPointer<SessionLog> m_log;
    QStringList m_lines;
    QString m_countFormat;
};

// The count line: every "%d" of the format replaced by the decimal number, nothing else read.
QString debugLogCountText(const QString &format, int count);

}  // namespace parlendo
