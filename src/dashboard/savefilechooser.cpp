/*
 * Opens a save dialog and returns at once; the path, or nothing, reaches the callback when the
 * dialog finishes.
 */
#include "savefilechooser.h"

#include <QDir>
#include <QFileDialog>

namespace parlendo {

void QtSaveFileChooser::chooseSaveFile(const SaveFileRequest &request,
                                       std::function<void(std::optional<QString> path)> chosen)
{
    // In the home folder: the working folder of an app started from the desktop is nowhere the
    // user chose.
    auto *dialog = new QFileDialog(nullptr, request.title, QDir::homePath(), request.nameFilter);
    // The dialog has no parent to delete it, so it must free itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->selectFile(request.proposedName);
    dialog->setWindowModality(Qt::NonModal);
    // Keeps the callback alive after this function returns, for as long as the connection's lambda
    // exists.
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(chosen));
    // Emitted for accepting and rejecting alike, so a cancelled dialog is answered too.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            (*answer)(files.first());
        else
            (*answer)(std::nullopt);
    });
    dialog->show();
}

}  // namespace parlendo
