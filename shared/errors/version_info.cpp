/*
 * Reads a module's version record straight from its ELF file, without loading it, and formats the
 * file version. readVersionSection walks the section headers to find the section named
 * VYK_VERSION_SECTION and returns its bytes. ReadVersionBlock checks the magic and copies the four
 * version words and the name and value texts into a VersionBlock. CVersionInfo keeps a file name
 * and reads the block on the first successful Load, keeping it until assignment. ModuleFileName
 * maps an address to its module's file, and FormatVersionPicture is a small printf-like formatter
 * limited to integer conversions.
 */
#include "shared/errors/version_info.h"

#include "shared/errors/version_resource.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>

namespace {

// A larger version section is refused rather than read; the section-name table may be up to 16
// times this, 1 MiB.
constexpr qint64 kMaxSectionSize = 64 * 1024;

// False on a failed seek or a short read, so a truncated file never yields a partly filled header.
template <class T> bool readAt(QFile& file, qint64 offset, T& out)
{
    return file.seek(offset) && file.read(reinterpret_cast<char*>(&out), sizeof(T)) == qint64(sizeof(T));
}

// The bytes of the version section of an ELF file; empty when there is none.
QByteArray readVersionSection(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    Elf64_Ehdr header{};
    // Only 64-bit ELF is accepted, with section headers of Elf64_Shdr's size and a string-table
    // index inside the header count; a 32-bit file gives no record.
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum)
        return {};
    const qint64 size = file.size();
    auto sectionHeader = [&](unsigned index, Elf64_Shdr& out) {
        // The header's end is checked against the file size before reading, in 64 bits. For
        // example, with e_shoff 4096 and index 3 the header sits at 4096 + 3 * 64 = 4288 and needs
        // a file of at least 4352 bytes.
        const quint64 at = header.e_shoff + quint64(index) * sizeof(Elf64_Shdr);
        return at + sizeof(Elf64_Shdr) <= quint64(size) && readAt(file, qint64(at), out);
    };
    Elf64_Shdr names{};
    if (!sectionHeader(header.e_shstrndx, names) || names.sh_offset + names.sh_size > quint64(size) ||
        names.sh_size > quint64(kMaxSectionSize * 16))
        return {};
    if (!file.seek(qint64(names.sh_offset))) return {};
    const QByteArray nameTable = file.read(qint64(names.sh_size));
    const QByteArray wanted(VYK_VERSION_SECTION);
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!sectionHeader(i, section)) return {};
        // A name offset outside the name table is skipped rather than read.
        if (section.sh_name >= quint64(nameTable.size())) continue;
        const char* name = nameTable.constData() + section.sh_name;
        // The length is bounded by the bytes left in the table, and it must equal the wanted
        // name's length, so a longer name that merely starts with it does not match.
        if (qstrnlen(name, uint(nameTable.size() - qsizetype(section.sh_name))) != uint(wanted.size()) ||
            wanted != name)
            continue;
        // The first section with the wanted name decides. A wrong type, a size over the limit or a
        // range outside the file ends the search with no record.
        if (section.sh_type != SHT_PROGBITS || section.sh_size > quint64(kMaxSectionSize) ||
            section.sh_offset + section.sh_size > quint64(size) || !file.seek(qint64(section.sh_offset)))
            return {};
        // The read can return fewer bytes than asked; ReadVersionBlock checks the size it gets.
        return file.read(qint64(section.sh_size));
    }
    return {};
}

} // namespace

std::optional<QString> VersionBlock::QueryString(const QString& valuePath) const
{
    // Only the block 040904B0 is kept. The prefix compares without case, but the name after it is
    // looked up exactly in the map.
    static const QString prefix = QStringLiteral("\\StringFileInfo\\040904B0\\");
    if (!valuePath.startsWith(prefix, Qt::CaseInsensitive)) return std::nullopt;
    const auto it = strings.find(valuePath.mid(prefix.size()));
    if (it == strings.end()) return std::nullopt;
    return it->second;
}

std::unique_ptr<VersionBlock> ReadVersionBlock(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    const QByteArray section = readVersionSection(path);
    VykVersionResource resource{};
    // The section must hold at least the magic and the four version words. A shorter tail is
    // copied as far as it goes, and the rest of `resource` stays zero, so the text scan ends
    // there.
    if (section.size() < qsizetype(offsetof(VykVersionResource, strings))) return nullptr;
    std::memcpy(&resource, section.constData(), std::min<size_t>(sizeof resource, size_t(section.size())));
    // Eight bytes compare the magic together with its terminating NUL.
    if (std::memcmp(resource.magic, "VYKVER1", 8) != 0) return nullptr;
    auto block = std::make_unique<VersionBlock>();
    block->fileVersionMS = resource.fileVersionMS;
    block->fileVersionLS = resource.fileVersionLS;
    block->productVersionMS = resource.productVersionMS;
    block->productVersionLS = resource.productVersionLS;
    // Name and value pairs, each NUL-terminated, up to an empty name or the end of the record.
    const char* at = resource.strings;
    const char* end = resource.strings + sizeof resource.strings;
    auto next = [&](QString& out) {
        // A text with no NUL before the end of the 1024-byte array stops the scan; pairs read
        // before it are kept.
        const char* stop = static_cast<const char*>(std::memchr(at, 0, size_t(end - at)));
        if (!stop) return false;
        out = QString::fromUtf8(at, stop - at);
        at = stop + 1;
        return true;
    };
    while (at < end) {
        QString name, value;
        if (!next(name) || name.isEmpty() || !next(value)) break;
        // For a repeated name, emplace keeps the first value.
        block->strings.emplace(name, value);
    }
    return block;
}

QString ProgramFileName()
{
    // An empty result means the /proc link could not be read.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

QString ModuleFileName(const void* address)
{
    Dl_info info{};
    // A null address or one in no loaded module gives an empty name.
    if (!address || !dladdr(address, &info) || !info.dli_fname) return QString();
    // The main program reports the name it was started by; its link gives the full path.
    if (!*info.dli_fname || std::strcmp(info.dli_fname, program_invocation_name) == 0)
        return ProgramFileName();
    return QFile::decodeName(info.dli_fname);
}

QString FormatVersionPicture(const QString& picture, std::initializer_list<int> numbers)
{
    QString out;
    auto number = numbers.begin();
    // One pass over the picture; each integer conversion takes the next number in order, and
    // numbers left over are ignored.
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < picture.size() && picture[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // %[flags][width]conversion
        qsizetype j = i + 1;
        bool zeroPad = false, leftAlign = false;
        // All five printf flags are skipped, but only '0' and '-' have an effect; '-' wins, since
        // left alignment is checked first.
        while (j < picture.size() && QStringView(u"-0+ #").contains(picture[j])) {
            zeroPad |= picture[j] == QLatin1Char('0');
            leftAlign |= picture[j] == QLatin1Char('-');
            ++j;
        }
        int width = 0;
        // A width stops growing at 100. With four digits the fourth is then read as the
        // conversion, so "%1000d" is written as it stands.
        while (j < picture.size() && picture[j].isDigit() && width < 100)
            width = width * 10 + picture[j++].digitValue();
        const QChar conversion = j < picture.size() ? picture[j] : QChar();
        if (!QStringView(u"diuxX").contains(conversion) || conversion.isNull()) {
            // An unknown conversion is copied from '%' through that character, or to the end when
            // the picture ends. "end %" keeps its "%", and "%s" stays "%s".
            out += picture.mid(i, j - i + (conversion.isNull() ? 0 : 1));
            i = j;
            continue;
        }
        const int value = number != numbers.end() ? *number++ : 0;
        QString digits;
        // Hex and %u print the number as unsigned, so a negative value appears in its two's
        // complement form.
        if (conversion == QLatin1Char('x') || conversion == QLatin1Char('X')) {
            digits = QString::number(uint(value), 16);
            if (conversion == QLatin1Char('X')) digits = digits.toUpper();
        } else if (conversion == QLatin1Char('u')) {
            digits = QString::number(uint(value));
        } else {
            digits = QString::number(value);
        }
        if (digits.size() < width) {
            if (leftAlign)
                digits = digits.leftJustified(width, QLatin1Char(' '));
            else if (zeroPad && digits.startsWith(QLatin1Char('-')))
                digits = QLatin1Char('-') + digits.mid(1).rightJustified(width - 1, QLatin1Char('0'));
            else
                digits = digits.rightJustified(width, zeroPad ? QLatin1Char('0') : QLatin1Char(' '));
        }
        out += digits;
        // With i on the conversion character, the loop's increment moves past it.
        i = j;
    }
    return out;
}

CVersionInfo::CVersionInfo(const void* moduleAddress) : m_fileName(ModuleFileName(moduleAddress)) {}

CVersionInfo::CVersionInfo(const QString& fileName) : m_fileName(fileName) {}

// Only the file name is copied; the record is read again on demand.
CVersionInfo::CVersionInfo(const CVersionInfo& other) : m_fileName(other.m_fileName) {}

CVersionInfo& CVersionInfo::operator=(const CVersionInfo& other)
{
    if (this != &other) {
        // The old record is dropped first, so a record of the old file is never reported for the
        // new name.
        m_block.reset();
        m_fileName = other.m_fileName;
    }
    return *this;
}

CVersionInfo::~CVersionInfo() = default;

bool CVersionInfo::Load()
{
    // Only a success is kept; after a failure each Load reads the file again.
    if (m_block) return true;
    if (m_fileName.isEmpty()) return false;
    m_block = ReadVersionBlock(m_fileName);
    return m_block != nullptr;
}

QString CVersionInfo::FormatFileVersion(const QString& picture)
{
    if (!Load()) return QString();
    // Each 32-bit word splits into two 16-bit parts: 0x00020000 gives 2 and 0, and 0x00030011
    // gives 3 and 17.
    return FormatVersionPicture(picture,
                                {int(m_block->fileVersionMS >> 16), int(m_block->fileVersionMS & 0xFFFF),
                                 int(m_block->fileVersionLS >> 16), int(m_block->fileVersionLS & 0xFFFF)});
}
