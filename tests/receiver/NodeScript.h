// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound page against one of this folder's Node scripts: the page opened for SpessaSynth,
// then what the window sent written one MIDI message a line as hex bytes ("b0 63 05") for the
// script, and its findings read back from its "NAME VALUE" lines. The test defines
// NODE_PROGRAM, the node to run a script with.

#include "../PageActions.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QString>

#include <type_traits>

// The main window shown and its sound page open for SpessaSynth, Init NRPN pressed before
// anything is typed.
inline SoundPage& openSpessaSynthPage(Panel& panel)
{
    panel.show();
    SoundPage& page = openPage(panel);
    chooseReceiver(page, nrpn::Receiver::SpessaSynth);
    QTest::mouseClick(panel.form->findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton);
    return page;
}

inline QByteArray hexLine(const Bytes& message)
{
    QByteArrayList bytes;
    for (std::uint8_t b : message)
        bytes << QByteArray::number(b, 16).rightJustified(2, '0');
    return bytes.join(' ') + '\n';
}

// What `script` finds in `lines`, each value as `read` takes it, by name; empty when the script
// failed.
template <class Read, class Value = std::invoke_result_t<Read, const QByteArray&>>
QMap<QString, Value> scriptFindings(const QString& script, const QByteArray& lines, Read read)
{
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(NODE_PROGRAM, {script});
    if (!node.waitForStarted(10000))
        return {};
    node.write(lines);
    node.closeWriteChannel();
    if (!node.waitForFinished(60000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0)
        return {};
    QMap<QString, Value> findings;
    for (const QByteArray& output : node.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = output.split(' ');
        if (fields.size() == 2)
            findings[QString::fromLatin1(fields[0])] = read(fields[1]);
    }
    return findings;
}
