// SPDX-License-Identifier: GPL-3.0-or-later
#include "About.h"

#include "Layout.h"

#include <QEvent>
#include <QScreen>

#include <cmath>

namespace {

// WCAG's relative luminance and contrast ratio: 1 for the same colour, 21 for black on white.
double luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Navy, as the title has always been, where it reads on the face; on a dark face the palette's
// link colour, itself a blue meant to be read there, or failing that its text colour.
QColor titleColour(const QPalette& palette)
{
    const QColor face = palette.color(QPalette::Button);
    const double readable = 4.5; // WCAG's minimum for text
    for (const QColor& colour : {QColor(0, 0, 128), palette.color(QPalette::Link)})
        if (contrast(colour, face) >= readable)
            return colour;
    return palette.color(QPalette::ButtonText);
}

} // namespace

TAboutFm::TAboutFm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName("AboutFm");
    setDialogLook(this, "About AWE/LIVE Vantrel", 262, 154);

    //                          name       text                                        left  top width height
    title_         = label (this, "Label1", "AWE/LIVE Vantrel V 1.0",                    32,  16, 211, 16);
    label                  (this, "Label4", "Control your AWE/SB-Live in real-time.",    48,  40, 182, 13);
    label                  (this, "Label2", "Written by the Vantrel project.",           40,  72, 195, 13);
    label                  (this, "Label3", "Orbelin / Vantrel project",                 72,  88, 125, 13);
    QPushButton* ok = button(this, "Button1", "&OK",                                     88, 120,  75, 25);

    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    title_->setFont(titleFont);
    title_->resize(std::max(211, title_->sizeHint().width()), 16);
    colourTitle();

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

void TAboutFm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && title_) // not while the box is being built
        colourTitle();
    QDialog::changeEvent(event);
}

// On the button face the label paints with the face's text role, not the window's.
void TAboutFm::colourTitle()
{
    QPalette colours = title_->palette();
    colours.setColor(title_->foregroundRole(), titleColour(palette()));
    title_->setPalette(colours);
}
