#include "About.h"

#include "Layout.h"

#include <QScreen>

TAboutFm::TAboutFm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName("AboutFm");
    setDialogLook(this, "About AWE/LIVE Vantrel", 262, 154);

    //                          name       text                                        left  top width height
    QLabel* title  = label (this, "Label1", "AWE/LIVE Vantrel V 1.0",                    32,  16, 211, 16);
    label                  (this, "Label4", "Control your AWE/SB-Live in real-time.",    48,  40, 182, 13);
    label                  (this, "Label2", "Written by the Vantrel project.",           40,  72, 195, 13);
    label                  (this, "Label3", "Orbelin / Vantrel project",                 72,  88, 125, 13);
    QPushButton* ok = button(this, "Button1", "&OK",                                     88, 120,  75, 25);

    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    title->setFont(titleFont);
    QPalette navy = title->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    title->setPalette(navy);
    title->resize(std::max(211, title->sizeHint().width()), 16);

    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutFm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frame, title bar included, is what must look centred.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
