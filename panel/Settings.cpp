#include "Settings.h"

#include <limits>

namespace settings {

Opener userStore()
{
    return [] { return std::make_unique<QSettings>(QSettings::UserScope, "Orbelin", "Vantrel"); };
}

int readIndex(const QSettings& store, const char* name)
{
    const QVariant value = store.value(name);
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int
        && value.typeId() != QMetaType::LongLong)
        return 0;
    bool whole = false;
    const qlonglong index = value.toString().toLongLong(&whole);
    if (!whole || index < std::numeric_limits<qint32>::min() || index > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<int>(index);
}

void writeIndexes(const Opener& open, int inputIndex, int outputIndex)
{
    try {
        const std::unique_ptr<QSettings> store = open();
        if (!store->isWritable())
            return;
        store->setValue(InputDevice, inputIndex);
        store->setValue(OutputDevice, outputIndex);
        store->sync();
    } catch (...) {
        // Losing the remembered ports must never stop the window from closing.
    }
}

} // namespace settings
