#include "savefilechooser.h"

#include <QFileDialog>

namespace parlendo {

void QtSaveFileChooser::chooseSaveFile(const SaveFileRequest &request,
                                       std::function<void(std::optional<QString> path)> chosen)
{
    auto *dialog = new QFileDialog(nullptr, request.title, QString(), request.nameFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->selectFile(request.proposedName);
    dialog->setWindowModality(Qt::NonModal);
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(chosen));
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
