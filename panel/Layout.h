#pragma once
// Placing controls at the pixel positions of the windows' layout tables (96 dpi).

#include <QLabel>
#include <QPushButton>

#include <algorithm>

template <class Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(name);
    control->setGeometry(left, top, width, height);
    return control;
}

// Labels grow to fit their text where the font is wider than the one the layout was made for.
// Their texts are never read as markup, whatever is put into them later.
inline QLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height)
{
    auto* l = place(new QLabel(parent), name, left, top, width, height);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->resize(std::max(width, l->sizeHint().width()), height);
    return l;
}

inline QPushButton* button(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                           int height)
{
    return place(new QPushButton(text, parent), name, left, top, width, height);
}

// The look both windows share: a fixed client area, button-face background, an 11-pixel font.
inline void setDialogLook(QWidget* window, const char* caption, int width, int height)
{
    window->setWindowTitle(caption);
    window->setFixedSize(width, height);
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    window->setFont(font);
}
