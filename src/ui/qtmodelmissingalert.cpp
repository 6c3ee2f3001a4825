#include "ui/qtmodelmissingalert.h"

#include <QMessageBox>
#include <QPushButton>

namespace parlendo {

bool QtModelMissingAlert::run(const ModelMissingAlertTexts &texts)
{
    QMessageBox box(QMessageBox::Warning, texts.title, texts.title);
    box.setInformativeText(texts.message);
    QPushButton *download = box.addButton(texts.downloadNow, QMessageBox::AcceptRole);
    box.addButton(texts.later, QMessageBox::RejectRole);
    box.setDefaultButton(download);
    box.exec();
    return box.clickedButton() == download;
}

}  // namespace parlendo
