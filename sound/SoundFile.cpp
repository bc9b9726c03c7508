// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace sound {

namespace {

constexpr std::string_view Heading = "# Vantrel sound\n";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Where the label comments start, so that they line up under one another: past the widest value
// line, "16:16 = -8192".
constexpr std::size_t CommentColumn = 14;
// More digits than any value in range has, and few enough that the number never overflows.
constexpr std::size_t MaxDigits = 9;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int following;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            following = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else
            return false;
        if (end - p <= following || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= following; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += following + 1;
    }
    return true;
}

// Reads a whole number, with a minus sign where `signedNumber` allows one, after any blanks.
// Its text, as written, goes to `written` for the messages.
bool readNumber(std::string_view& text, bool signedNumber, long& number, std::string_view& written)
{
    text = trimmed(text);
    std::size_t at = 0;
    if (signedNumber && !text.empty() && text[0] == '-')
        ++at;
    const std::size_t digitsFrom = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    if (at == digitsFrom)
        return false;
    // Leading zeros do not count against the bound.
    std::size_t significant = digitsFrom;
    while (significant + 1 < at && text[significant] == '0')
        ++significant;
    number = 0;
    for (std::size_t i = significant; i < at && i - significant < MaxDigits + 1; ++i)
        number = number * 10 + (text[i] - '0');
    if (at - significant > MaxDigits)
        number = 1'000'000'000; // out of every range, whatever the digits after
    if (digitsFrom == 1)
        number = -number;
    written = text.substr(0, at);
    text.remove_prefix(at);
    return true;
}

bool expect(std::string_view& text, char c)
{
    text = trimmed(text);
    if (text.empty() || text[0] != c)
        return false;
    text.remove_prefix(1);
    return true;
}

std::string_view label(int parameter)
{
    // "21 Initial filter": the number is on the line already; two labels end in a space.
    std::string_view text = ControlerInfo[parameter].Label;
    text.remove_prefix(std::min(text.find(' ') + 1, text.size()));
    return trimmed(text);
}

// The name a file is called by in the messages.
std::string shownName(const std::string& path)
{
    return path == "-" ? std::string("standard input") : path;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// Reads what `fd` holds up to its end; false when it is more than SoundFileMaxBytes, with
// errno 0, or when a read fails, with its errno.
bool readAll(int fd, std::string& text, std::size_t expected)
{
    text.clear();
    text.reserve(std::min(expected, SoundFileMaxBytes) + 1);
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, std::size_t(got));
        if (text.size() > SoundFileMaxBytes) {
            errno = 0;
            return false;
        }
    }
}

std::string tooLarge()
{
    return "is larger than " + std::to_string(SoundFileMaxBytes / (1024 * 1024)) + " MiB: not a sound file";
}

// Why readAll() failed, for after the file's name.
std::string readFailure()
{
    return errno == 0 ? tooLarge() : "cannot read: " + errnoText(errno);
}

// The text of the file at `path`, or false with what is wrong in `error`, the name shown first.
bool readSoundText(const std::string& path, std::string& text, std::string& error)
{
    const std::string name = shownName(path);
    if (path == "-") {
        if (::isatty(STDIN_FILENO)) {
            error = name + ": is a terminal: pipe the sound in, or name its file";
            return false;
        }
        if (!readAll(STDIN_FILENO, text, 0)) {
            error = name + ": " + readFailure();
            return false;
        }
        return true;
    }
    // Not blocking on the opening itself (a FIFO without a writer), and never taking a terminal
    // as the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = name + ": cannot open: " + errnoText(errno);
        return false;
    }
    struct stat status;
    bool read = false;
    if (::fstat(fd, &status) != 0)
        error = name + ": cannot open: " + errnoText(errno);
    else if (S_ISDIR(status.st_mode))
        error = name + ": is a folder, not a sound file";
    else if (!S_ISREG(status.st_mode))
        error = name + (S_ISFIFO(status.st_mode) ? ": is a FIFO" : S_ISSOCK(status.st_mode) ? ": is a socket" : ": is a device")
                + ", not a sound file";
    else if (std::size_t(status.st_size) > SoundFileMaxBytes)
        error = name + ": " + tooLarge();
    else if (!readAll(fd, text, std::size_t(status.st_size)))
        error = name + ": " + readFailure();
    else
        read = true;
    ::close(fd);
    return read;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

} // namespace

std::string soundFileText(const KeptSound& sound, std::optional<nrpn::Receiver> receiver)
{
    const bool inUnits = receiver && *receiver != nrpn::Receiver::Raw;
    const std::vector<KeptValue> values = sound.values();
    std::string text(Heading);
    text.reserve(Heading.size() + values.size() * 48);
    int lastChannel = 0;
    for (const KeptValue& kept : values) {
        if (lastChannel != 0 && kept.channel != lastChannel)
            text += '\n'; // each channel a paragraph of its own
        lastChannel = kept.channel;
        const std::size_t lineStart = text.size();
        text += std::to_string(kept.channel);
        text += ':';
        text += std::to_string(kept.parameter);
        text += " = ";
        text += std::to_string(kept.value);
        const std::size_t width = text.size() - lineStart;
        text.append(width < CommentColumn ? CommentColumn - width : 1, ' ');
        text += "# ";
        text += label(kept.parameter);
        if (inUnits && nrpn::unknownUnit(*receiver, kept.parameter).empty()) {
            text += ": ";
            text += nrpn::unitText(*receiver, kept.parameter, kept.value);
            text += " (";
            text += nrpn::receiverTitle(*receiver);
            text += ')';
        }
        text += '\n';
    }
    return text;
}

bool parseSoundValue(std::string_view text, KeptValue& value, std::string& fault,
                     std::optional<nrpn::Receiver> receiver)
{
    std::string_view rest = text;
    long channel, parameter, number;
    std::string_view channelText, parameterText, valueText;
    if (!readNumber(rest, false, channel, channelText) || !expect(rest, ':')
        || !readNumber(rest, false, parameter, parameterText) || !expect(rest, '=')) {
        fault = "expected CHANNEL:PARAMETER = VALUE";
        return false;
    }
    const std::string_view typed = trimmed(rest);
    const bool whole = readNumber(rest, true, number, valueText) && trimmed(rest).empty();
    if (channel < 1 || channel > nrpn::ChannelCount) {
        fault = "unknown channel " + std::string(channelText) + ": channels are 1 to 16";
        return false;
    }
    if (parameter >= ControlerCount) {
        fault = "unknown parameter " + std::string(parameterText) + ": parameters are 0 to "
                + std::to_string(ControlerCount - 1);
        return false;
    }
    // A bare number is the raw value; one with a unit ("2 kHz", "350 ms", "20 %") is read as the
    // receiver applies it. FluidSynth has a unit for every parameter: what it reads is a value
    // in units, whoever the receiver is.
    const bool withUnit = std::any_of(typed.begin(), typed.end(), [](char c) {
        return c == '%' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (!whole && withUnit) {
        const bool unitsKnown = receiver && *receiver != nrpn::Receiver::Raw;
        const nrpn::TypedValue inUnits =
            nrpn::readTypedValue(unitsKnown ? *receiver : nrpn::Receiver::FluidSynth, int(parameter), typed, 0);
        if (unitsKnown && inUnits.outcome == nrpn::TypedValue::Taken) {
            value = {int(channel), int(parameter), inUnits.value};
            return true;
        }
        if (unitsKnown) {
            fault = "parameter " + std::to_string(parameter) + ": " + inUnits.message;
            return false;
        }
        if (inUnits.outcome != nrpn::TypedValue::Unreadable) {
            fault = std::string(UnitNeedsReceiver) + ": name it with --receiver (emux, fluidsynth or spessasynth)";
            return false;
        }
    }
    if (!whole) {
        fault = valueText.empty() ? "expected a whole number as the value" : "text after the value (a comment starts with #)";
        return false;
    }
    const TControlerInfo& info = ControlerInfo[parameter];
    if (number < info.Min || number > info.Max) {
        fault = "value " + std::string(valueText) + " is outside " + std::to_string(info.Min) + " to "
                + std::to_string(info.Max) + " for parameter " + std::to_string(parameter);
        return false;
    }
    value = {int(channel), int(parameter), int(number)};
    return true;
}

bool parseSoundFile(std::string_view text, KeptSound& sound, SoundFileFault& fault,
                    std::optional<nrpn::Receiver> receiver)
{
    if (text.size() > SoundFileMaxBytes) {
        fault = {0, tooLarge()};
        return false;
    }
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    KeptSound read;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto fail = [&](std::string what) {
            fault = {number, std::move(what)};
            return false;
        };
        if (line.size() > SoundFileMaxLineBytes)
            return fail("the line is longer than " + std::to_string(SoundFileMaxLineBytes) + " bytes");
        if (line.find('\0') != std::string_view::npos)
            return fail("a NUL byte: not a text file");
        if (!isUtf8(line))
            return fail("not UTF-8 text");
        const std::string_view value = trimmed(line.substr(0, line.find('#')));
        if (value.empty())
            continue;
        KeptValue kept;
        std::string what;
        if (!parseSoundValue(value, kept, what, receiver))
            return fail(std::move(what));
        read.keep(kept.channel, kept.parameter, kept.value);
    }
    sound = read;
    return true;
}

bool loadSoundFile(const std::string& path, KeptSound& sound, std::string& error,
                   std::optional<nrpn::Receiver> receiver)
{
    std::string text;
    if (!readSoundText(path, text, error))
        return false;
    SoundFileFault fault;
    if (!parseSoundFile(text, sound, fault, receiver)) {
        error = shownName(path) + (fault.line > 0 ? ":" + std::to_string(fault.line) : std::string()) + ": "
                + fault.what;
        return false;
    }
    return true;
}

bool saveSoundFile(const std::string& path, const KeptSound& sound, std::string& error,
                   std::optional<nrpn::Receiver> receiver)
{
    return replaceFile(path, soundFileText(sound, receiver), error);
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error)
{
    // A name of its own beside the file, in the same folder so that the rename stays on one file
    // system; the mode a new file gets, through the umask.
    std::string partial;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        partial = path + ".part-" + std::to_string(::getpid()) + '-' + std::to_string(attempt);
        fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = path + ": cannot write: " + errnoText(errno);
        return false;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written || ::rename(partial.c_str(), path.c_str()) != 0) {
        error = path + ": cannot write: " + errnoText(written ? errno : writeError);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

} // namespace sound
