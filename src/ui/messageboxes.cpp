#include "ui/messageboxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace parlendo {

QMessageBox *openTwoButtonWarning(const TwoButtonWarningTexts &texts, std::function<void(bool)> answered)
{
    auto *box = new QMessageBox(QMessageBox::Warning, texts.title, texts.title);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(texts.informativeText);
    QPushButton *accept = box->addButton(texts.accept, QMessageBox::AcceptRole);
    box->addButton(texts.reject, QMessageBox::RejectRole);
    box->setDefaultButton(accept);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, accept, answered = std::move(answered)] { answered(box->clickedButton() == accept); });
    box->open();
    return box;
}

QMessageBox *openInformation(const InformationTexts &texts, std::function<void()> dismissed)
{
    auto *box = new QMessageBox(QMessageBox::Information, texts.message, texts.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(texts.informativeText);
    box->setDefaultButton(box->addButton(texts.button, QMessageBox::AcceptRole));
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] {
        if (dismissed)
            dismissed();
    });
    box->open();
    return box;
}

void dismissMessageBox(QMessageBox *box)
{
    if (box && box->isVisible())
        box->reject();
    discardMessageBox(box);
}

void discardMessageBox(QMessageBox *box)
{
    if (!box)
        return;
    box->disconnect();
    delete box;
}

}  // namespace parlendo
