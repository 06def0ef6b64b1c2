// The failure records of one component object: `CVYKErrorRecord` (source, description, help file, help
// context) and `CVYKErrorMap`, which keeps one record per failure code.
//
// The map has no lock of its own: its owner (IVYKErrorImpl) holds the object's lock around every call, and
// callers that record directly (AddError, ImportError) take that same lock. Compute a text (GetErrorText)
// before taking the lock.
#pragma once

#include "platform/com/unknown.h"

#include <QString>
#include <map>

struct CVYKErrorRecord {
    QString source;
    QString description;
    QString helpFile;
    ULONG helpContext = 0;
};

class CVYKErrorMap {
public:
    CVYKErrorMap(const QString& defaultSource, const QString& defaultHelpFile);
    virtual ~CVYKErrorMap();
    CVYKErrorMap(const CVYKErrorMap&) = delete;
    CVYKErrorMap& operator=(const CVYKErrorMap&) = delete;

    // The record's source, else the default source. E_POINTER for a null out pointer.
    HRESULT GetSource(HRESULT code, QString* source) const;
    // S_OK with the record's help file and context when the file is not empty; S_FALSE with an empty file and
    // 0 otherwise (the default help file is never given out here). E_POINTER when either pointer is null.
    HRESULT GetHelp(HRESULT code, QString* helpFile, ULONG* helpContext) const;
    // The record's description (even an empty one); without a record the text of the code, E_INVALIDARG
    // when that is empty.
    HRESULT GetDescription(HRESULT code, QString* description) const;
    QString GetDescriptionText(HRESULT code) const;

    // Creates or replaces the code's record; the help file is kept only with a non-zero help context.
    HRESULT SetError(HRESULT code, const QString& source, const QString& description, const QString& helpFile,
                     ULONG helpContext);
    // SetError with the default source and the default help file.
    HRESULT AddError(HRESULT code, const QString& description, ULONG helpContext);
    // Takes the object's record of the code over through its IVYKError: copies its description, source and
    // help, clears it there and records it here. Records nothing when the object has no IVYKError.
    HRESULT ImportError(HRESULT code, IUnknown* object);
    // As above; with `raise` set, the thread's COM error information is set from the record taken over, with
    // the default source, as raising a failure does.
    HRESULT ImportError(HRESULT code, IUnknown* object, bool raise);
    void RemoveError(HRESULT code);
    void RemoveAll();

    QString GetHelpFile() const { return m_defaultHelpFile; }
    const QString& DefaultSource() const { return m_defaultSource; }
    bool HasRecord(HRESULT code) const { return m_records.contains(code); }
    std::size_t RecordCount() const { return m_records.size(); }

private:
    QString m_defaultSource;
    QString m_defaultHelpFile;
    std::map<HRESULT, CVYKErrorRecord> m_records;
};

// Sets the thread's COM error information: null interface GUID, the source (left unset when empty), the
// help file and context when the context is not zero, and the description. Failures are silent.
void RaiseComErrorInfo(const QString& source, const QString& description, const QString& helpFile,
                       ULONG helpContext);
