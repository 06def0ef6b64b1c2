/*
 * Turns a failure code into a message, keeping the first non-empty text from a fixed order of
 * sources: the framework texts of common COM results, fixed texts for low words 2 and 14, the
 * system's text of the whole result and then of its low word, the shared texts of ids
 * 0x4001-0x40A0, and last the module's string of the low word. An object may give its own
 * description before all of these.
 */
#include "shared/errors/error_text.h"

#include "interfaces/vyk_error.h"
#include "platform/com/com_ptr.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/system_messages.h"

namespace {

// The fixed text of a common COM result; 0 for others.
UINT fixedTextIdOf(HRESULT code)
{
    switch (code) {
    case E_NOINTERFACE:
    case REGDB_E_CLASSNOTREG:
    case REGDB_E_IIDNOTREG:
    case CO_E_CLASSSTRING:
        return IDS_ERROR_NOT_REGISTERED;
    case E_POINTER:
        return IDS_ERROR_POINTER;
    case E_FAIL:
        return IDS_ERROR_FAIL;
    case E_UNEXPECTED:
        return IDS_ERROR_UNEXPECTED;
    case E_OUTOFMEMORY:
        return IDS_ERROR_OUTOFMEMORY;
    case E_INVALIDARG:
        return IDS_ERROR_INVALIDARG;
    default:
        return 0;
    }
}

struct TextRun {
    unsigned first;
    unsigned last;
    UINT firstString;
};

// The runs rise without overlapping, so at most one matches. For example, 0x4007 falls in the run
// from 0x4005 and gives 7222 + 2 = 7224; ids in the gaps, such as 0x4002, give 0.
constexpr TextRun kSharedTextRuns[] = {
    {0x4001, 0x4001, 7230},  {0x4003, 0x4003, 7232},  {0x4004, 0x4004, 7221},  {0x4005, 0x400C, 7222},
    {0x400D, 0x4018, 7233},  {0x4019, 0x401B, 7253},  {0x4020, 0x4020, 7256},  {0x4030, 0x403E, 57345},
    {0x4050, 0x405B, 57360}, {0x405D, 0x405E, 57387}, {0x4080, 0x4084, 57372}, {0x4090, 0x4098, 57377},
    {0x40A0, 0x40A0, 57386},
};

} // namespace

UINT SharedTextIdOf(unsigned id)
{
    for (const TextRun& run : kSharedTextRuns)
        if (id >= run.first && id <= run.last) return run.firstString + (id - run.first);
    return 0;
}

QString BuildErrorText(HRESULT code, const ModuleResources& resources)
{
    QString text;
    // Only the low 16 bits are kept, so facility and severity play no part in the lookups below.
    const unsigned low = HRESULT_CODE(code);
    if (const UINT id = fixedTextIdOf(code)) text = resources.FrameworkString(id);
    // A missing file or missing memory reads the same whatever the facility.
    if (low == 2)
        text = resources.FrameworkString(IDS_ERROR_FILE_NOT_FOUND);
    else if (low == 14)
        text = resources.FrameworkString(IDS_ERROR_OUTOFMEMORY);
    if (text.isEmpty() && (std::uint32_t(code) & VYK_CUSTOMER_BIT) == 0) text = SystemMessageForResult(code);
    // Low words from 0x4000 up are left to the module's own tables.
    if (text.isEmpty() && low < 0x4000) text = SystemMessageForError(low);
    if (text.isEmpty()) {
        if (const UINT shared = SharedTextIdOf(low))
            text = resources.FrameworkString(shared);
        else
            text = resources.InstanceString(low, 512);
    }
    return text;
}

QString GetErrorText(HRESULT code)
{
    return BuildErrorText(code, TheModuleResources());
}

QString GetObjectErrorText(HRESULT code, IUnknown* object)
{
    ComPtr<IVYKError> error;
    if (object && SUCCEEDED(object->QueryInterface(IID_IVYKError, error.putVoid())) && error) {
        QString text;
        // A failed description gives empty text, not the generic text of the code.
        if (FAILED(error->ErrorDescription(code, &text))) return QString();
        return text;
    }
    return GetErrorText(code);
}

QString FormatErrorLine(const QString& text, HRESULT code)
{
    const std::uint32_t value = std::uint32_t(code);
    // Zero prints as ten zeros, as %#010x would. For example, code 0x80004005 with text X gives "X
    // (0x80004005)".
    const QString number = value == 0 ? QStringLiteral("0000000000")
                                      : QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
    return text + QStringLiteral(" (") + number + QLatin1Char(')');
}
