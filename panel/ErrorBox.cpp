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
    box_ = new QMessageBox(QMessageBox::Critical, ApplicationTitle, QString(), QMessageBox::Ok, owner_);
    // The texts carry what other programs chose, port names above all: as markup, a name could
    // make the box open files (a FIFO hangs the window, /dev/zero eats memory) or offer links.
    // The format is set before the first text, which would otherwise already be read as markup.
    box_->setTextFormat(Qt::PlainText);
    box_->setText(text);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setWindowModality(Qt::NonModal);
    box_->show();
}

void ErrorBox::close()
{
    if (box_)
        box_->close();
}
