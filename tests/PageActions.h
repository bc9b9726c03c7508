// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a user does on the sound page, for the tests: open it from the main window, find a
// parameter's row, type a value into its field.

#include "PanelFixture.h"
#include "ParameterRow.h"
#include "SoundPage.h"

#include <QLineEdit>

inline SoundPage& openPage(Panel& panel)
{
    panel.form->activateWindow();
    if (!QTest::qWaitForWindowActive(panel.form.get()))
        qFatal("the main window never became active");
    QTest::keyClick(panel.form.get(), Qt::Key_E, Qt::ControlModifier);
    SoundPage* page = panel.form->soundPage();
    if (!page)
        qFatal("Ctrl+E opened no sound page");
    return *page;
}

inline ParameterRow& row(const SoundPage& page, int parameter)
{
    for (ParameterRow* row : page.rows())
        if (row->parameter() == parameter)
            return *row;
    qFatal("no row for parameter %d", parameter);
}

// Types `text` in the place of what the field shows, then Enter.
inline void type(ParameterRow& row, const QString& text)
{
    row.field()->setFocus();
    row.field()->selectAll();
    QTest::keyClicks(row.field(), text);
    QTest::keyClick(row.field(), Qt::Key_Return);
}

inline void chooseReceiver(SoundPage& page, nrpn::Receiver receiver)
{
    auto* list = page.findChild<QComboBox*>("pageReceiver");
    pick(list, list->findData(int(receiver)));
}
