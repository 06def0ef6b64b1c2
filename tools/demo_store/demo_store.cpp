/*
 * Builds the fixed demo day, writes it to disk and sets two machine settings that let the player
 * find it. demoDay lays out each location's files end to end from a start hour and lets time pass
 * over gaps. writeDemoStore renders every file's bytes, leaves an identical file in place and
 * otherwise replaces it atomically, counting each case. demoLink turns a location and the day's
 * midnight into a link through the frame's link code. The two setting functions change nothing
 * when a value already exists, and report through an out flag whether they wrote.
 */
#include "tools/demo_store/demo_store.h"

#include "frame/links/hyperlink_request.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/base/private_folder.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/locale/system_time.h"
#include "platform/registry/file_io.h"
#include "platform/registry/registry_key.h"
#include "shared/registration/registry_names.h"
#include "tools/demo_store/demo_signals.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace demo_store {
namespace {

using store_fixture::StoreFile;
using store_fixture::StoreFormat;

// A fixed date gives every run the same start times, and so the same file names.
constexpr int kYear = 2026;
constexpr int kMonth = 11;
constexpr int kDay = 2;

// A location's files from its first start: each entry is (format, seconds, audio); a null format is a gap.
struct Piece {
    StoreFormat format;
    DWORD seconds;
    store_fixture::SampleSource samples;
    bool gap = false;
};

// Every piece moves the start on by its length, gap or not. For example, North Gate starts at
// 09:00 with 90 s, 90 s and a 60 s gap, so its fourth file starts at 09:04:00 and its fifth at
// 09:05:00.
DemoLocation location(const QString& name, int hour, const QList<Piece>& pieces)
{
    DemoLocation made{name, {}};
    FILETIME start = store_fixture::fileTime(kYear, kMonth, kDay, hour);
    for (const Piece& piece : pieces) {
        const DWORD ms = piece.seconds * 1000;
        if (!piece.gap) {
            StoreFile file;
            file.location = name;
            file.start = start;
            file.format = piece.format;
            file.durationMs = ms;
            made.files.append(DemoFile{file, piece.samples});
        }
        start = store_fixture::addMilliseconds(start, ms);
    }
    return made;
}

Piece gap(DWORD seconds)
{
    // A gap adds only its length in time; location() makes no file for it.
    return Piece{StoreFormat::pcm(1, 8000, 16), seconds, {}, true};
}

} // namespace

DemoDay demoDay()
{
    DemoDay day{kYear, kMonth, kDay, {}};
    day.locations.append(location(QStringLiteral("North Gate"), 9,
                                  {
                                      {StoreFormat::pcm(1, 8000, 16), 90, melody(262.0, 1)},
                                      {StoreFormat::imaAdpcm(1, 8000), 90, voiceNoise(2)},
                                      gap(60),
                                      {StoreFormat::pcm(1, 8000, 16), 60, melodyOverNoise(294.0, 3)},
                                      {StoreFormat::imaAdpcm(2, 11025), 60, melodyOverNoise(330.0, 4)},
                                  }));
    // Harbour Office starts at 14:00. After 120 s, 60 s and a 45 s gap, its files start at
    // 14:03:45 and at 14:04:30.
    day.locations.append(location(QStringLiteral("Harbour Office"), 14,
                                  {
                                      {StoreFormat::imaAdpcm(1, 8000), 120, voiceNoise(11)},
                                      {StoreFormat::pcm(1, 8000, 16), 60, melody(220.0, 12)},
                                      gap(45),
                                      {StoreFormat::pcm(2, 8000, 16), 45, melodyOverNoise(247.0, 13)},
                                      {StoreFormat::imaAdpcm(1, 8000), 90, melodyOverNoise(196.0, 14)},
                                  }));
    return day;
}

QString defaultStoreFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored in favour of ~/.local/share.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(data).filePath(QStringLiteral("vyk-velm/demo-store"));
}

WriteResult writeDemoStore(const QString& folder, const DemoDay& day)
{
    WriteResult result;
    // The user's own, as the suite's other folders and files: whatever the umask, no other user may put,
    // replace or change a file of the store.
    if (platform::makePrivateFolders(QFile::encodeName(QDir(folder).absolutePath()).toStdString()) !=
        ERROR_SUCCESS) {
        result.error = QStringLiteral("cannot make the folder %1").arg(folder);
        return result;
    }
    for (const DemoLocation& place : day.locations) {
        for (const DemoFile& demo : place.files) {
            const StoreFile& file = demo.file;
            // Every file is rendered, the kept ones too, so result.bytes is the size of the whole
            // day.
            const QByteArray bytes = store_fixture::storeFileBytes(file, demo.samples);
            result.bytes += bytes.size();
            const QString path =
                QDir(folder).filePath(store_fixture::storeFileName(file.location, file.start));
            QFile existing(path);
            // Comparing sizes first skips reading a file whose length already differs. Only a
            // byte-for-byte equal file counts as kept.
            if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
                existing.readAll() == bytes) {
                ++result.kept;
                continue;
            }
            // A nonzero status is a failure. Writing stops at the first failure, and the counts
            // made so far stay in the result.
            if (const LONG status =
                    platform::writeFileAtomically(path, bytes, platform::FileAccess::OwnerOnly)) {
                result.error = QStringLiteral("cannot write %1 (error %2)").arg(path).arg(status);
                return result;
            }
            ++result.written;
        }
    }
    return result;
}

QString demoLink(const DemoDay& day, const QString& location)
{
    // Zero initialisation sets the time of day to midnight.
    SYSTEMTIME midnight{};
    midnight.wYear = WORD(day.year);
    midnight.wMonth = WORD(day.month);
    midnight.wDay = WORD(day.day);
    DATE date = 0;
    // When the date cannot be converted, the link is an empty string.
    if (!platform::systemTimeToVariantTime(midnight, date)) return {};
    CHyperlinkRequest link;
    link.SetLocation(location);
    link.SetDate(date);
    return link.BuildHyperlink();
}

HRESULT useAsSearchPathWhenNoneSet(const QString& folder, bool* added)
{
    if (!added) return E_POINTER;
    *added = false;
    CLSID clsid;
    // Each step runs only after the previous one succeeded, and the first failure's HRESULT is
    // returned.
    HRESULT hr = CLSIDFromProgID(QStringLiteral("VYK.AudioManager"), &clsid);
    ComPtr<IVYKSearchPaths> paths;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IVYKSearchPaths::iid, paths.putVoid());
    if (SUCCEEDED(hr)) hr = paths->Load();
    LONG count = 0;
    if (SUCCEEDED(hr)) hr = paths->get_Count(&count);
    // When a search path already exists, this returns with *added still false.
    if (FAILED(hr) || count > 0) return hr;
    // Stored as the search paths page stores a folder: a "file://" URL.
    hr = paths->Append(QStringLiteral("file://") + QDir::cleanPath(QDir(folder).absolutePath()));
    if (SUCCEEDED(hr)) hr = paths->Save();
    *added = SUCCEEDED(hr);
    return hr;
}

// written must not be null; it is set to false before anything else.
LONG setPlayerProductWhenNone(bool* written)
{
    *written = false;
    // The root name is built from its pointer and length.
    const QString root = QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
    platform::RegistryKey key;
    LONG status = key.create(HKEY_LOCAL_MACHINE, root);
    if (status != ERROR_SUCCESS) return status;
    platform::RegistryValue value;
    // Any existing value counts, whatever its type, and is left as it is.
    if (key.queryValue(QStringLiteral("Products"), value) == ERROR_SUCCESS) return ERROR_SUCCESS;
    status = key.setValue(QStringLiteral("Products"), platform::RegistryValue::fromDword(1));
    *written = status == ERROR_SUCCESS;
    return status;
}

} // namespace demo_store
