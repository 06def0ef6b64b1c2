// Reads the bytes as an INI file, as a shortcut file or a settings file: every section and key through the
// INI reader, then every key through the file bag's Read as text, number, flag and date.
#include "fuzz/fuzz_entry.h"

#include "platform/com/apartment.h"
#include "platform/registry/ini_file.h"
#include "settings/file_bag.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Bounds the work of one input.
constexpr qsizetype kMaxSections = 16;
constexpr qsizetype kMaxKeys = 32;

QString writeInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Gate.vyk"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

void readThroughBag(const QString& path, const QString& section, const QStringList& keys)
{
    ComPtr<CFileBag> bag;
    if (FAILED(CFileBag::create(bag))) return;
    bag->put_File(path);
    bag->put_Section(section);
    LONG empty = 0;
    bag->IsKeyEmpty(&empty);
    for (const QString& key : keys.first(std::min(keys.size(), kMaxKeys)))
        for (VARTYPE type : {VARTYPE(VT_EMPTY), VARTYPE(VT_BSTR), VARTYPE(VT_I4), VARTYPE(VT_I2),
                             VARTYPE(VT_BOOL), VARTYPE(VT_DATE), VARTYPE(VT_R8)}) {
            Variant value;
            if (type != VT_EMPTY && FAILED(value.changeType(type))) continue;
            bag->Read(key, &value, nullptr);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (!ready) return 0;
    const QString path = writeInput(data, size);
    if (path.isEmpty()) return 0;

    const platform::IniFile ini(path);
    const QStringList sections = ini.sectionNames();
    for (const QString& section : sections.first(std::min(sections.size(), kMaxSections))) {
        ini.section(section);
        const QStringList keys = ini.keyNames(section);
        for (const QString& key : keys.first(std::min(keys.size(), kMaxKeys))) {
            ini.value(section, key);
            ini.intValue(section, key, -1);
            ini.contains(section, key);
        }
        readThroughBag(path, section, keys);
    }
    return 0;
}
