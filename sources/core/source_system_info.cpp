// IVYKSystemInfo's lines of an audio object.
#include "sources/core/source_system_info.h"

#include "platform/com/variant.h"
#include "shared/errors/version_info.h"
#include "shared/time/date_time_format.h"
#include "shared/time/vyk_date_time.h"

#include <memory>

// Builds two lines: the name followed by a tab, then "Version\t" with the file version of the
// module that holds moduleAddress, formatted as four dotted numbers.
QStringList SourceInfoHead(const QString& name, const void* moduleAddress)
{
    CVersionInfo version(moduleAddress);
    return {name + QLatin1Char('\t'),
            QStringLiteral("Version\t") + version.FormatFileVersion(QStringLiteral("%d.%d.%d.%d"))};
}

void AppendAudioLines(QStringList& lines, CStoreAudioReader& reader, int style, SHORT channels)
{
    // The length is split into whole thousands and the remainder for the time span. For example,
    // 3723500 gives 3723 and 500.
    const LONG length = reader.GetTotalLength();
    // The size covers bytes 0 to -1 and is divided by 1048576 with one decimal, so 1572864 bytes
    // reads "1.5 MB".
    lines << QStringLiteral("    Size\t%1 MB").arg(double(reader.GetByteSize(0, -1)) / 1048576.0, 0, 'f', 1)
          << QStringLiteral("    Audio Length\t") +
                 CVykFileTimeSpan(length / 1000, length % 1000).FormatString(QStringLiteral("%H:%M:%S"))
          << QStringLiteral("    Audio\t%1 -> %2")
                 .arg(FormatDateTime(reader.GetDate().GetDate(), style),
                      FormatDateTime(reader.GetEndTime(), style))
          << QStringLiteral("    Range\t%1 -> %2")
                 .arg(FormatDateTime(reader.GetRangeStartTime(), style),
                      FormatDateTime(reader.GetRangeEndTime(), style))
          << QStringLiteral("    Format\t") + reader.DescribeRangeStartFormat()
          << QStringLiteral("    Channels\t%1").arg(channels);
}

HRESULT SystemInfoArray(const QStringList& lines, Variant* result)
{
    auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines.size()));
    // If the array cannot be made, *result is left untouched.
    if (!array->isValid()) return E_OUTOFMEMORY;
    // Each line is copied into the element of the same index.
    QString* text = array->data<QString>();
    for (int i = 0; i < lines.size(); ++i)
        text[i] = lines[i];
    *result = Variant(std::move(array));
    return S_OK;
}
