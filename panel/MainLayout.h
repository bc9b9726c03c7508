// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's controls, placed, named and set up as its layout gives them, with nothing of
// the program behind them: the window wires its handlers to them, and the start-up benchmark
// measures them alone.

class NameList;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class ValueSlider;
class QWidget;

struct TVantrelLayout {
    // Builds the controls as children of `window` and gives it its caption, size and look.
    explicit TVantrelLayout(QWidget* window);

    QLabel* Label4;
    NameList* comboMidiInput;
    QLabel* Label1;
    NameList* comboMidiOutput;
    QPushButton* btnInitNRPN;
    QPushButton* Button1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    NameList* comboControler1;
    QLabel* Label3;
    QSpinBox* spinChannel1;
    ValueSlider* trckValue1;
    QLabel* lblVal1;
    // Beside the slider: what is kept of the sound on each channel, given back and forgotten.
    QToolButton* btnSound1;
};
