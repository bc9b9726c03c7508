#include "ErrorBox.h"

#include <QMessageBox>

namespace {
const char* const ApplicationTitle = "Vantrel";
}

void ErrorBox::show(const QString& text)
{
    if (box_ && box_->isVisible()) {
        if (!texts_.contains(text)) {
            texts_ << text;
            box_->setText(texts_.join("\n\n"));
        }
        return;
    }
    texts_ = QStringList{text};
    box_ = new QMessageBox(QMessageBox::Critical, ApplicationTitle, text, QMessageBox::Ok, owner_);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setWindowModality(Qt::NonModal);
    box_->show();
}

void ErrorBox::close()
{
    if (box_)
        box_->close();
}
