// The FTP client library's listing parser ("VYK.FTPParser"): one listing line split into its fields
// (IFTPParser) by an editable list of patterns (IFTPPatterns), with identifiers, dispids, descriptions and
// the parser coclass's interface list.
#pragma once

#include "interfaces/vyk_ftp_codes.h"
#include "platform/com/face.h"

#include <span>

// The type of a listing line (IFTPParser::Type).
enum FileTypesEnum : LONG {
    FileTypeUnknown = 0,
    FileTypeDirectory = 1,
    FileTypeFile = 2,
    FileTypeLink = 3,
};

// ---- dispids

inline constexpr DISPID DISPID_FTPPARSER_DIRITEM = 1;
inline constexpr DISPID DISPID_FTPPARSER_SIZE = 2;
inline constexpr DISPID DISPID_FTPPARSER_NAME = 3;
inline constexpr DISPID DISPID_FTPPARSER_OWNER = 4;
inline constexpr DISPID DISPID_FTPPARSER_GROUP = 5;
inline constexpr DISPID DISPID_FTPPARSER_PERMISSIONS = 6;
inline constexpr DISPID DISPID_FTPPARSER_LINKS = 7;
inline constexpr DISPID DISPID_FTPPARSER_DATE = 8;
inline constexpr DISPID DISPID_FTPPARSER_TYPE = 9;
inline constexpr DISPID DISPID_FTPPATTERNS_NUMBEROFPATTERNS = 10;
inline constexpr DISPID DISPID_FTPPATTERNS_PATTERN = 11;
inline constexpr DISPID DISPID_FTPPATTERNS_ADDPATTERN = 12;
inline constexpr DISPID DISPID_FTPPATTERNS_DELETEPATTERN = 13;

// ---- the listing parser

// The parser's pattern list. Slots 7 to 11.
#define VYK_MEMBERS_IFTPPatterns(X)                                                                          \
    X(GET, NumberOfPatterns, DISPID_FTPPATTERNS_NUMBEROFPATTERNS, VT_I2, HRESULT(SHORT* pVal))               \
    X(GET, Pattern, DISPID_FTPPATTERNS_PATTERN, VT_BSTR, HRESULT(SHORT nPattern, QString* pVal), VT_I2)      \
    X(PUT, Pattern, DISPID_FTPPATTERNS_PATTERN, VT_BSTR, HRESULT(SHORT nPattern, const QString& newVal),     \
      VT_I2)                                                                                                 \
    X(METHOD, AddPattern, DISPID_FTPPATTERNS_ADDPATTERN, VT_EMPTY, HRESULT(const QString& bstrPattern),      \
      VT_BSTR)                                                                                               \
    X(METHOD, DeletePattern, DISPID_FTPPATTERNS_DELETEPATTERN, VT_EMPTY, HRESULT(SHORT nPattern), VT_I2)
struct IFTPPatterns : IDispatch {
    VYK_DECLARE_IID("FA05EEEC-CAC9-11D2-A40E-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IFTPPatterns)
};

// One listing line split into its fields. Slots 7 to 16. Every getter but DirItem gives E_UNEXPECTED while
// the last line fitted no pattern.
#define VYK_MEMBERS_IFTPParser(X)                                                                            \
    X(GET, DirItem, DISPID_FTPPARSER_DIRITEM, VT_BSTR, HRESULT(QString* pVal))                               \
    X(PUT, DirItem, DISPID_FTPPARSER_DIRITEM, VT_BSTR, HRESULT(const QString& newVal))                       \
    X(GET, Size, DISPID_FTPPARSER_SIZE, VT_I4, HRESULT(LONG* pVal))                                          \
    X(GET, Name, DISPID_FTPPARSER_NAME, VT_BSTR, HRESULT(QString* pVal))                                     \
    X(GET, Owner, DISPID_FTPPARSER_OWNER, VT_BSTR, HRESULT(QString* pVal))                                   \
    X(GET, Group, DISPID_FTPPARSER_GROUP, VT_BSTR, HRESULT(QString* pVal))                                   \
    X(GET, Permissions, DISPID_FTPPARSER_PERMISSIONS, VT_BSTR, HRESULT(QString* pVal))                       \
    X(GET, Links, DISPID_FTPPARSER_LINKS, VT_BSTR, HRESULT(QString* pVal))                                   \
    X(GET, Date, DISPID_FTPPARSER_DATE, VT_DATE, HRESULT(DATE* pVal))                                        \
    /* A FileTypesEnum value. */                                                                             \
    X(GET, Type, DISPID_FTPPARSER_TYPE, VT_I4, HRESULT(LONG* pVal))
struct IFTPParser : IDispatch {
    VYK_DECLARE_IID("D314D63A-C178-11D2-A40B-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IFTPParser)
};
inline constexpr IID IID_IFTPPatterns = IFTPPatterns::iid;
inline constexpr IID IID_IFTPParser = IFTPParser::iid;

// ---- member tables, for the class that implements an interface (for the interface itself they describe it
// and call through its vtable)

template <class Owner> const platform::DispatchTable& FTPPatternsDispatchTable()
{
    return platform::faceTable<IFTPPatterns, Owner>();
}
template <class Owner> const platform::DispatchTable& FTPParserDispatchTable()
{
    return platform::faceTable<IFTPParser, Owner>();
}

// FTPParser: IFTPParser, IFTPPatterns.
inline std::span<const FTPCoclassInterface> FTPParserCoclassInterfaces()
{
    static const FTPCoclassInterface list[] = {
        {IID_IFTPParser, &FTPParserDispatchTable<IFTPParser>},
        {IID_IFTPPatterns, &FTPPatternsDispatchTable<IFTPPatterns>},
    };
    return list;
}
