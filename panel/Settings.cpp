/*
 * Keeps one chosen port per list as an index, a name and an identity, and finds that port again
 * when the list has changed. choiceOf turns a selection into those three values and writeChoices
 * saves them for both lists; chosenIndex goes the other way and trusts the index only as far as
 * the name at that place agrees, then searches by identity. An empty name is the shared mark for a
 * selection that is not a port, so both directions must keep treating it that way.
 */
#include "Settings.h"

#include "PortIdentity.h"

#include <algorithm>
#include <limits>

namespace settings {

namespace {

// The identities of the list's ports, the first of them at [0].
std::vector<std::string> identitiesOf(const ListKeys& list, const QStringList& items)
{
    // Position p here is item firstPort + p of the list; callers add or subtract firstPort to
    // convert.
    std::vector<std::string> ports;
    for (int i = list.firstPort; i < items.size(); ++i)
        ports.push_back(items[i].toStdString());
    return portIdentities(ports);
}

} // namespace

Opener userStore()
{
    return [] { return std::make_unique<QSettings>(QSettings::UserScope, "Orbelin", "Vantrel"); };
}

int readIndex(const QSettings& store, const char* name)
{
    const QVariant value = store.value(name);
    // A missing value has neither of these types, so it ends as 0 here too.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int
        && value.typeId() != QMetaType::LongLong)
        return 0;
    // The whole text must be a number, so "12x" gives 0. Reading 64 bits first lets 3000000000 be
    // seen as out of range and give 0 instead of wrapping.
    bool whole = false;
    const qlonglong index = value.toString().toLongLong(&whole);
    if (!whole || index < std::numeric_limits<qint32>::min() || index > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<int>(index);
}

int chosenIndex(const QSettings& store, const ListKeys& list, const QStringList& items)
{
    const QVariant stored = store.value(list.name);
    const int index = readIndex(store, list.index);
    if (stored.typeId() != QMetaType::QString)
        return index; // no name kept, or not as text: the index alone, as before names were kept
    const QString name = stored.toString();
    if (name.isEmpty())
        return index < list.firstPort ? index : list.noPort; // "None" or no selection, as saved
    // Of two ports with the same name, the one at the stored index.
    if (index >= list.firstPort && index < items.size() && items[index] == name)
        return index;
    const QVariant storedIdentity = store.value(list.identity);
    // A store with a name but no identity gets one worked out from the name.
    const std::string identity = storedIdentity.typeId() == QMetaType::QString && !storedIdentity.toString().isEmpty()
                                     ? storedIdentity.toString().toStdString()
                                     : portIdentity(name.toStdString());
    const std::vector<std::string> identities = identitiesOf(list, items);
    const auto found = std::find(identities.begin(), identities.end(), identity);
    // With firstPort 1 and the match at position 2, the result is item 3. When several ports share
    // the identity, the first wins.
    return found != identities.end() ? list.firstPort + static_cast<int>(found - identities.begin()) : list.noPort;
}

Choice choiceOf(const ListKeys& list, const QStringList& items, int index)
{
    // Also covers -1, no selection. The empty name makes chosenIndex return the index itself if it
    // lies below firstPort.
    if (index < list.firstPort || index >= items.size())
        return {index, QString(), QString()};
    return {index, items[index], QString::fromStdString(identitiesOf(list, items)[index - list.firstPort])};
}

bool writeChoices(const Opener& open, const Choice& input, const Choice& output)
{
    try {
        const std::unique_ptr<QSettings> store = open();
        if (!store->isWritable())
            return false;
        store->setValue(InputDevice, input.index);
        store->setValue(InputDeviceName, input.name);
        store->setValue(InputDeviceIdentity, input.identity);
        store->setValue(OutputDevice, output.index);
        store->setValue(OutputDeviceName, output.name);
        store->setValue(OutputDeviceIdentity, output.identity);
        // Writes now, so that the status on the next line tells how the writing went.
        store->sync();
        return store->status() == QSettings::NoError;
    } catch (...) {
        // Losing the remembered ports must never stop the window from closing.
        return false;
    }
}

} // namespace settings
