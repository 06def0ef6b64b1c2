// CFTPParser, the listing parser "VYK.FTPParser.1": splits one line of a directory listing into its fields
// with an ordered list of patterns, the first that fits giving the result, and keeps that result until the
// next line. Threads: apartment-threaded, used on the thread that made it (asserted by every member that
// reads or changes the line, its fields or the patterns).
//
// A pattern is read left to right, each letter taking the next part of the rest of the line: a capital
// letter a token (the rest trimmed of white space at both ends, then up to the first space), a small letter
// one character. T/t type, P/p permissions, L/l links, O/o owner, G/g group, S/s size, D/d date, N/n name;
// a token joins its field after one space. A trailing N collects every remaining word and stops at "->".
#pragma once

#include "ftp/base/multi_dispatch.h"
#include "interfaces/vyk_ftp_parser.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/kernel/lock_assert.h"

#include <QStringList>

class CFTPParser final
    : public platform::ComObject<
          CFTPParser,
          ftp::MultiDispatch<CFTPParser, IFTPParser, &FTPParserDispatchTable<CFTPParser>,
                             &ftp::holderOf<ftp::MultiTable::Parser>>,
          ftp::MultiDispatch<CFTPParser, IFTPPatterns, &FTPPatternsDispatchTable<CFTPParser>,
                             &ftp::holderOf<ftp::MultiTable::ParserPatterns>>,
          platform::SupportErrorInfo<IFTPParser>> {
public:
    static constexpr CLSID clsid = CLSID_FTPParser;

    CFTPParser();

    // The default patterns, in the order they are tried.
    static QStringList defaultPatterns();

    // IFTPParser
    HRESULT get_DirItem(QString* pVal) override;
    HRESULT put_DirItem(const QString& newVal) override;
    HRESULT get_Size(LONG* pVal) override;
    HRESULT get_Name(QString* pVal) override;
    HRESULT get_Owner(QString* pVal) override;
    HRESULT get_Group(QString* pVal) override;
    HRESULT get_Permissions(QString* pVal) override;
    HRESULT get_Links(QString* pVal) override;
    HRESULT get_Date(DATE* pVal) override;
    HRESULT get_Type(LONG* pVal) override;

    // IFTPPatterns
    HRESULT get_NumberOfPatterns(SHORT* pVal) override;
    HRESULT get_Pattern(SHORT nPattern, QString* pVal) override;
    HRESULT put_Pattern(SHORT nPattern, const QString& newVal) override;
    HRESULT AddPattern(const QString& bstrPattern) override;
    HRESULT DeletePattern(SHORT nPattern) override;

private:
    struct Fields {
        QString name, permissions, links, owner, group;
        QString typeText, sizeText, dateText;
        LONG type = FileTypeUnknown;
        LONG size = -1;
        DATE date = -1.0;
    };
    enum class Attempt { Fitted, Refused, NotTried };

    // Tries the stored line with one pattern, filling m_fields.
    Attempt attempt(const QString& pattern);
    // Converts the collected date, size and type texts; false when one is refused.
    bool convertFields();
    // A text field of the last line that fitted.
    HRESULT readText(QString* out, const QString& field) const;
    bool patternInRange(SHORT n) const { return n >= 0 && n < m_patterns.size(); }

    QString m_dirItem;
    QStringList m_patterns;
    bool m_valid = false;
    Fields m_fields;
    platform::ThreadOwner m_owner;
};
