// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainLayout.h"

#include "CaptionOnFrame.h"
#include "ControlerInfo.h"
#include "Layout.h"
#include "NameList.h"
#include "PortListItems.h"
#include "ValueSlider.h"

#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QToolButton>

namespace {

NameList* list(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    return place(new NameList(parent), name, left, top, width, height);
}

// The label is the control's name for assistive technology: its accessible name, and the
// label the control is announced with.
void nameAfter(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    control->setAccessibleName(label->text());
}

} // namespace

TVantrelLayout::TVantrelLayout(QWidget* window)
{
    window->setObjectName("VantrelFm");
    setDialogLook(window, "AWE/LIVE Vantrel", 180, 419);

    //                                          name               text          left  top  width height
    Label4          = label (window,            "Label4",          "In",            8,  11,    9,  13);
    comboMidiInput  = list  (window,            "comboMidiInput",                  32,   8,  137,  21);
    Label1          = label (window,            "Label1",          "Out",           8,  43,   17,  13);
    comboMidiOutput = list  (window,            "comboMidiOutput",                 32,  40,  137,  21);
    btnInitNRPN     = button(window,            "btnInitNRPN",     "Init NRPN",     8,  80,   73,  25);
    Button1         = button(window,            "Button1",         "About...",     96,  80,   75,  25);
    GroupBox1       = place (new CaptionOnFrameGroupBox("1", window), "GroupBox1",   8, 112,  161, 297);
    Label2          = label (GroupBox1,         "Label2",          "Controller",    8,  16,   44,  13);
    comboControler1 = list  (GroupBox1,         "comboControler1",                  8,  32,  145,  21);
    Label3          = label (GroupBox1,         "Label3",          "Channel",       8,  68,   39,  13);
    spinChannel1    = place (new QSpinBox(GroupBox1), "spinChannel1",            104,  64,   49,  22);
    auto* slider    = place (new ValueSlider(GroupBox1), "trckValue1",             80,  99,   45, 190);
    lblVal1         = label (GroupBox1,         "lblVal1",         "lblVal1",      40, 176,   31,  13);
    btnSound1       = place (new QToolButton(GroupBox1), "btnSound1",              8, 266,   64,  23);
    trckValue1 = slider;
    slider->setValueLabel(lblVal1);

    comboMidiInput->addItem(NoInputItem);
    for (const TControlerInfo& row : ControlerInfo)
        comboControler1->addItem(row.Label);
    comboControler1->setMaxVisibleItems(28);

    spinChannel1->setRange(1, 16);
    spinChannel1->setValue(1);

    // Minimum at the top; the arrow and page keys move the thumb the way they point.
    trckValue1->setRange(0, 127);
    trckValue1->setValue(0);
    trckValue1->setInvertedAppearance(true);
    trckValue1->setInvertedControls(true);
    trckValue1->setSingleStep(1);
    trckValue1->setPageStep(2);
    trckValue1->setTickPosition(QSlider::NoTicks);

    btnSound1->setText("Sound");
    btnSound1->setPopupMode(QToolButton::InstantPopup);
    btnSound1->setFocusPolicy(Qt::StrongFocus);

    lblVal1->resize(31, 13);
    lblVal1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // What a screen reader says: each control is named by the text beside it (the slider by its
    // role), and the tooltips say what the controls do.
    nameAfter(Label4, comboMidiInput);
    nameAfter(Label1, comboMidiOutput);
    nameAfter(Label2, comboControler1);
    nameAfter(Label3, spinChannel1);
    trckValue1->setAccessibleName("Value");
    comboMidiInput->setPurpose("A MIDI Start from this port sends Init NRPN again");
    comboMidiOutput->setPurpose("The port of the synth that receives the parameter values");
    comboControler1->setPurpose("The synth parameter that the slider sets");
    spinChannel1->setToolTip("The MIDI channel the values are sent on");
    trckValue1->setToolTip("Move it to send the parameter's value");
    btnSound1->setAccessibleName("Kept sound");
    btnSound1->setToolTip("The sound kept for each channel: given back to the synth, or forgotten "
                          "(also on a right click in the strip)");

    QWidget::setTabOrder(comboMidiOutput, comboControler1);
    QWidget::setTabOrder(comboControler1, trckValue1);
    QWidget::setTabOrder(trckValue1, spinChannel1);
    QWidget::setTabOrder(spinChannel1, btnSound1);
    QWidget::setTabOrder(btnSound1, btnInitNRPN);
    QWidget::setTabOrder(btnInitNRPN, comboMidiInput);
    QWidget::setTabOrder(comboMidiInput, Button1);
}
