#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace parlendo {

// What the page asks of a save-file chooser.
struct SaveFileRequest {
    QString title;
    QString proposedName;   // "Parlendo_History.txt"
    QString nameFilter;     // "*.txt"
    QString defaultSuffix;  // "txt", added when the user typed none
};

// Asks the user where to save, without blocking: `chosen` runs once, later, with the path, or
// with nothing when the user cancelled. GUI thread only.
class SaveFileChooser {
public:
    virtual ~SaveFileChooser() = default;
    virtual void chooseSaveFile(const SaveFileRequest &request,
                                std::function<void(std::optional<QString> path)> chosen) = 0;
};

// A free-standing, non-modal QFileDialog in save mode, opening in the home folder (needs a
// QApplication).
class QtSaveFileChooser final : public SaveFileChooser {
public:
    void chooseSaveFile(const SaveFileRequest &request,
                        std::function<void(std::optional<QString> path)> chosen) override;
};

}  // namespace parlendo
