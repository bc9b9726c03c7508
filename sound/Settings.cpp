// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "PortListItems.h"
#include "PortIdentity.h"
#include "PortSelection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <limits>
#include <utility>

namespace settings {

namespace {

const char* const StoreFile = "Orbelin/Vantrel.conf";

// What `path` is when it is there and not a regular file; empty otherwise.
QString oddKind(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a FIFO";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "a special file";
}

// Why the file at `path` cannot be written, in the file system's words where it has them.
QString whyUnwritable(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder))
        return QString("the folder %1 cannot be made").arg(folder);
    // QSettings writes a new file beside the old one, then renames it over the old one.
    QTemporaryFile beside(folder + "/Vantrel-XXXXXX.conf");
    if (!beside.open())
        return QString("no file can be made in %1: %2").arg(folder, beside.errorString());
    QFile existing(path);
    if (existing.exists() && !existing.open(QIODevice::ReadWrite))
        return existing.errorString();
    return "QSettings could not write it";
}

void warnNotSaved(const char* what, const QString& path, const QString& why)
{
    qWarning("Vantrel: %s could not be saved to %s: %s", what, qPrintable(path), qPrintable(why));
}

// Moves a file that QSettings cannot parse out of the way, to "<file>.bak" (replacing an older
// one), so that writing to it does not lose it.
bool keepUnparsable(const char* what, const QString& path)
{
    const QString backup = path + ".bak";
    QFile::remove(backup);
    QFile file(path);
    if (!file.rename(backup)) {
        warnNotSaved(what, path, "it could not be read, and could not be kept as " + backup + ": " + file.errorString());
        return false;
    }
    qWarning("Vantrel: %s could not be read; it is kept as %s", qPrintable(path), qPrintable(backup));
    return true;
}

// The list's ports, the first of them at [0].
std::vector<std::string> portsOf(const ListKeys& list, const QStringList& items)
{
    std::vector<std::string> ports;
    for (int i = list.firstPort; i < items.size(); ++i)
        ports.push_back(items[i].toStdString());
    return ports;
}

// The identity to wait for the port `name` by: the stored one, or the name's own when none is
// stored or when the stored one is the name's with an earlier version's order among twins
// (" #2"), which no longer tells them apart.
QString identityFor(const QString& name, const QVariant& stored)
{
    const QString own = QString::fromStdString(portIdentity(name.toStdString()));
    if (stored.typeId() != QMetaType::QString || stored.toString().isEmpty())
        return own;
    const QString identity = stored.toString();
    static const QRegularExpression order(" #\\d+$");
    return QString(identity).remove(order) == own ? own : identity;
}

// A stored 32-bit whole number: as written in this run, or as text read from the file.
std::optional<int> wholeNumber(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int
        && value.typeId() != QMetaType::LongLong)
        return std::nullopt;
    bool whole = false;
    const qlonglong number = value.toString().toLongLong(&whole);
    if (!whole || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

QString userStorePath(const QByteArray& xdgConfigHome, const QByteArray& home)
{
    const QString config = QFile::decodeName(xdgConfigHome);
    if (QDir::isAbsolutePath(config))
        return QDir(config).filePath(StoreFile);
    const QString homeFolder = QFile::decodeName(home);
    if (QDir::isAbsolutePath(homeFolder))
        return QDir(homeFolder).filePath(QString(".config/") + StoreFile);
    return {};
}

Opener storeAt(const QString& path)
{
    auto said = std::make_shared<bool>(false);
    const auto sayOnce = [said](const QString& what) {
        if (!std::exchange(*said, true))
            qWarning("Vantrel: %s", qPrintable(what));
    };
    return [path, sayOnce]() -> std::unique_ptr<QSettings> {
        if (path.isEmpty()) {
            sayOnce("neither XDG_CONFIG_HOME nor HOME names a folder for the settings: "
                    "the chosen ports are not remembered");
            return nullptr;
        }
        if (const QString kind = oddKind(path); !kind.isEmpty()) {
            sayOnce(QString("%1 is %2, not a file: the chosen ports are neither read from it nor saved to it")
                        .arg(path, kind));
            return nullptr;
        }
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    };
}

Opener userStore()
{
    return storeAt(userStorePath(qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME")));
}

int readIndex(const QSettings& store, const char* name)
{
    return wholeNumber(store.value(name)).value_or(0);
}

Choice remembered(const QSettings& store, const ListKeys& list)
{
    const QVariant name = store.value(list.name);
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty())
        return {readIndex(store, list.index), QString(), QString()};
    return {readIndex(store, list.index), name.toString(), identityFor(name.toString(), store.value(list.identity))};
}

int chosenIndex(const QSettings& store, const ListKeys& list, const QStringList& items)
{
    const Choice stored = remembered(store, list);
    const int index = stored.index;
    if (store.value(list.name).typeId() != QMetaType::QString)
        return index; // no name kept, or not as text: the index alone, as before names were kept
    if (stored.name.isEmpty())
        return index < list.firstPort ? index : list.noPort; // "None" or no selection, as saved
    // Of two ports with the same name, the one at the stored index.
    if (index >= list.firstPort && index < items.size() && items[index] == stored.name)
        return index;
    // Nothing is known of what ran before: nothing is passed over.
    const int found = chosenPortIn(stored.name.toStdString(), stored.identity.toStdString(), portsOf(list, items), {});
    return found >= 0 ? list.firstPort + found : list.noPort;
}

Choice choiceOf(const ListKeys& list, const QStringList& items, int index)
{
    if (index < list.firstPort || index >= items.size())
        return {index, QString(), QString()};
    return {index, items[index], QString::fromStdString(portIdentity(items[index].toStdString()))};
}

namespace {

// Opens the store, has `fill` set what it saves, and writes it to the file. QSettings writes a
// new file beside the old one and renames it over the old one, so that a program killed
// meanwhile leaves the old file or the new one, never half of one. `what` names what is saved
// in the warnings.
bool write(const Opener& open, const char* what, const std::function<void(QSettings&)>& fill)
{
    try {
        std::unique_ptr<QSettings> store = open();
        if (!store)
            return false;
        // QSettings parses a file's sections only when they are asked for.
        store->allKeys();
        if (store->status() == QSettings::FormatError) {
            const QString file = store->fileName();
            store.reset();
            if (!keepUnparsable(what, file) || !(store = open()))
                return false;
        }
        if (!store->isWritable()) {
            warnNotSaved(what, store->fileName(), whyUnwritable(store->fileName()));
            return false;
        }
        fill(*store);
        store->sync();
        if (store->status() != QSettings::NoError) {
            warnNotSaved(what, store->fileName(), whyUnwritable(store->fileName()));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // Losing what is saved must never stop the window from working or closing.
        warnNotSaved(what, "the settings", e.what());
        return false;
    }
}

QString soundKey(int channel, int parameter)
{
    return QString("%1-%2").arg(channel).arg(parameter);
}

// The channel and parameter a sound key names, as soundKey() writes it: "<1 to 16>-<0 to 26>".
std::optional<std::pair<int, int>> parseSoundKey(const QString& key)
{
    const auto number = [](QStringView digits) -> std::optional<int> {
        if (digits.isEmpty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == u'0'))
            return std::nullopt;
        int value = 0;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value;
    };
    const qsizetype dash = key.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    const std::optional<int> channel = number(QStringView(key).left(dash));
    const std::optional<int> parameter = number(QStringView(key).mid(dash + 1));
    if (!channel || !parameter || *channel < 1 || *channel > nrpn::ChannelCount || *parameter >= ControlerCount)
        return std::nullopt;
    return std::pair(*channel, *parameter);
}

// Says what of the stored sound is left out: each of the first few, then how many more, so that
// a file full of them neither floods the log nor slows the start.
class LeftOut {
public:
    void say(const QString& key, const QString& why)
    {
        if (++count_ <= Said)
            qWarning("Vantrel: the kept sound's \"%s\" is left out: %s", qPrintable(visibleOnTerminal(key)),
                     qPrintable(why));
    }
    ~LeftOut()
    {
        if (count_ > Said)
            qWarning("Vantrel: %d more values of the kept sound are left out", count_ - Said);
    }

private:
    static constexpr int Said = 10;
    int count_ = 0;
};

} // namespace

bool writeChoices(const Opener& open, const Choice& input, const Choice& output)
{
    return write(open, "the chosen ports", [&](QSettings& store) {
        store.setValue(InputDevice, input.index);
        store.setValue(InputDeviceName, input.name);
        store.setValue(InputDeviceIdentity, input.identity);
        store.setValue(OutputDevice, output.index);
        store.setValue(OutputDeviceName, output.name);
        store.setValue(OutputDeviceIdentity, output.identity);
    });
}

sound::KeptSound readSound(QSettings& store)
{
    sound::KeptSound sound;
    LeftOut leftOut;
    store.beginGroup(SoundGroup);
    const QStringList keys = store.childKeys();
    for (const QString& key : keys) {
        const std::optional<std::pair<int, int>> place = parseSoundKey(key);
        if (!place) {
            leftOut.say(key, "it names no channel 1 to 16 and parameter 0 to 26");
            continue;
        }
        const auto [channel, parameter] = *place;
        const std::optional<int> value = wholeNumber(store.value(key));
        if (!value) {
            leftOut.say(key, "its value is not a whole number");
        } else if (!sound.keep(channel, parameter, *value)) {
            const TControlerInfo& row = ControlerInfo[parameter];
            leftOut.say(key, QString("%1 is outside %2 to %3").arg(*value).arg(row.Min).arg(row.Max));
        }
    }
    store.endGroup();
    return sound;
}

QStringList readRecentSoundFiles(const QSettings& store)
{
    return store.value(RecentSoundFiles).toStringList();
}

bool writeRecentSoundFiles(const Opener& open, const QStringList& files)
{
    return write(open, "the recent sound files", [&](QSettings& store) { store.setValue(RecentSoundFiles, files); });
}

std::optional<nrpn::Receiver> readReceiver(QSettings& store, const QString& identity)
{
    store.beginGroup(ReceiversGroup);
    const QString name = store.value(identity).toString();
    store.endGroup();
    return nrpn::receiverNamed(name.toStdString());
}

bool writeReceiver(const Opener& open, const QString& identity, nrpn::Receiver receiver)
{
    return write(open, "the receiver of the output port", [&](QSettings& store) {
        store.beginGroup(ReceiversGroup);
        store.setValue(identity, nrpn::receiverName(receiver));
        store.endGroup();
    });
}

bool readGiveSoundBack(const QSettings& store)
{
    return store.value(GiveSoundBack, true).toString() != "false";
}

bool writeSound(const Opener& open, const sound::KeptSound& sound, bool giveBack)
{
    return write(open, "the kept sound", [&](QSettings& store) {
        store.remove(SoundGroup);
        store.beginGroup(SoundGroup);
        for (const sound::KeptValue& kept : sound.values())
            store.setValue(soundKey(kept.channel, kept.parameter), kept.value);
        store.endGroup();
        store.setValue(GiveSoundBack, giveBack);
    });
}

} // namespace settings
