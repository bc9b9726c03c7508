#pragma once
// The About box: the program's name and version, shown from the main window.

#include <QDialog>

class TAboutFm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
