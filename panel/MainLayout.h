#pragma once
// The main window's controls, placed, named and set up as its layout gives them, with nothing of
// the program behind them: the window wires its handlers to them, and the start-up benchmark
// measures them alone.

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

struct TVantrelLayout {
    // Builds the controls as children of `window` and gives it its caption, size and look.
    explicit TVantrelLayout(QWidget* window);

    QLabel* Label4;
    QComboBox* comboMidiInput;
    QLabel* Label1;
    QComboBox* comboMidiOutput;
    QPushButton* btnInitNRPN;
    QPushButton* Button1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QComboBox* comboControler1;
    QLabel* Label3;
    QSpinBox* spinChannel1;
    QSlider* trckValue1;
    QLabel* lblVal1;
};
