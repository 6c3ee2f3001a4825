/*
 * Replaces the save dialog in tests: chooseSaveFile() stores the callback and answer() runs it.
 */
#pragma once

#include "dashboard/savefilechooser.h"

#include <QList>

namespace parlendo {

// Keeps each request; the test answers it later with answer().
class FakeSaveFileChooser final : public SaveFileChooser {
public:
    QList<SaveFileRequest> requests;

    void chooseSaveFile(const SaveFileRequest &request,
                        std::function<void(std::optional<QString> path)> chosen) override
    {
        requests.append(request);
        m_pending = std::move(chosen);
    }
    bool isOpen() const { return bool(m_pending); }
    // Needs an open request, as calling an empty std::function throws. m_pending is emptied first,
    // so the callback may choose again.
    void answer(std::optional<QString> path) { std::exchange(m_pending, {})(std::move(path)); }

private:
    std::function<void(std::optional<QString> path)> m_pending;
};

}  // namespace parlendo
