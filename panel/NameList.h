// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A drop-down list of names that may not fit it: port names that other programs chose, and the
// parameter labels. A name too long for the closed list loses its middle, where an ellipsis
// stands, since the end of a port name is what tells the ports of one client apart. The full
// name is the tooltip of its item and, with what the list is for, of the list.

#include <QComboBox>

class NameList final : public QComboBox {
    Q_OBJECT
public:
    explicit NameList(QWidget* parent);

    // What the list is for, the tooltip's last line.
    void setPurpose(const QString& purpose);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nameNewItems(int first, int last);
    void updateToolTip();

    QString purpose_;
};

// A tooltip that shows `text` as it is: Qt would read a text that looks like markup as markup.
QString plainToolTip(const QString& text);
