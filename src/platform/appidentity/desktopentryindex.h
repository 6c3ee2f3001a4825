#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// What an application's desktop entry says about it.
struct DesktopEntry {
    QString id;              // file path under applications/ with "/" as "-", without ".desktop"
    QString name;            // Name= of the [Desktop Entry] group (unlocalised)
    QString startupWMClass;  // StartupWMClass=, empty when absent

    friend bool operator==(const DesktopEntry &, const DesktopEntry &) = default;
};

// Reads the [Desktop Entry] group of a desktop file. Nothing for a file that is not an
// application's entry (no such group, another Type, or Hidden=true).
std::optional<DesktopEntry> parseDesktopEntry(const QString &id, const QByteArray &content);

// The installed applications' desktop entries, found in the XDG applications folders
// ($XDG_DATA_HOME/applications first, then each of $XDG_DATA_DIRS). An id in an earlier folder
// hides the same id in a later one. The folders are read on first use and again whenever one of
// them changed: its modification stamp moved, or it had changed so shortly before the last read
// that a change since could have left its stamp where it was. GUI thread.
class DesktopEntryIndex {
public:
    explicit DesktopEntryIndex(QStringList applicationDirs = defaultApplicationDirs());

    static QStringList defaultApplicationDirs();

    // The entry with this id, compared ignoring case.
    std::optional<DesktopEntry> findById(const QString &id) const;
    // The entry of a window's WM_CLASS: StartupWMClass equal to the class, then to the instance;
    // then an id equal (ignoring case) to the class, then to the instance.
    std::optional<DesktopEntry> findForWindowClass(const QString &instance, const QString &windowClass) const;

private:
    void refreshIfChanged() const;
    QList<qint64> folderStamps() const;

    QStringList m_dirs;
    mutable QList<DesktopEntry> m_entries;
    mutable QList<qint64> m_stamps;  // nanoseconds since the epoch; -1 for a missing folder
    mutable bool m_loaded = false;
    mutable bool m_unsettled = false;  // a folder changed just before the last read
};

}  // namespace parlendo
