// The FTP client library's listing parser ("VYK.FTPParser"): one listing line split into its fields
// (IFTPParser) by an editable list of patterns (IFTPPatterns), with identifiers, dispids, member tables and
// the parser coclass's interface list.
#pragma once

#include "interfaces/vyk_ftp_codes.h"
#include "platform/com/dispatch.h"

#include <span>

// The type of a listing line (IFTPParser::Type).
enum FileTypesEnum : LONG {
    FileTypeUnknown = 0,
    FileTypeDirectory = 1,
    FileTypeFile = 2,
    FileTypeLink = 3,
};

// ---- the listing parser

// The parser's pattern list. Slots 7 to 11.
struct IFTPPatterns : IDispatch {
    VYK_DECLARE_IID("FA05EEEC-CAC9-11D2-A40E-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get_NumberOfPatterns(SHORT* pVal) = 0;
    virtual HRESULT get_Pattern(SHORT nPattern, QString* pVal) = 0;
    virtual HRESULT put_Pattern(SHORT nPattern, const QString& newVal) = 0;
    virtual HRESULT AddPattern(const QString& bstrPattern) = 0;
    virtual HRESULT DeletePattern(SHORT nPattern) = 0;
};

// One listing line split into its fields. Slots 7 to 16. Every getter but DirItem gives E_UNEXPECTED while
// the last line fitted no pattern.
struct IFTPParser : IDispatch {
    VYK_DECLARE_IID("D314D63A-C178-11D2-A40B-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get_DirItem(QString* pVal) = 0;
    virtual HRESULT put_DirItem(const QString& newVal) = 0;
    virtual HRESULT get_Size(LONG* pVal) = 0;
    virtual HRESULT get_Name(QString* pVal) = 0;
    virtual HRESULT get_Owner(QString* pVal) = 0;
    virtual HRESULT get_Group(QString* pVal) = 0;
    virtual HRESULT get_Permissions(QString* pVal) = 0;
    virtual HRESULT get_Links(QString* pVal) = 0;
    virtual HRESULT get_Date(DATE* pVal) = 0;
    // A FileTypesEnum value.
    virtual HRESULT get_Type(LONG* pVal) = 0;
};
inline constexpr IID IID_IFTPPatterns = IFTPPatterns::iid;
inline constexpr IID IID_IFTPParser = IFTPParser::iid;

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

// ---- member tables, for an implementation class Impl (the `self` its Invoke passes). Instantiated for the
// interface itself they describe it (names, dispids, parameters) and call through its vtable.

// The member table of IFTPPatterns. Impl's Pattern members may be overloaded (the FTP object also has
// IFTP's Pattern).
template <class Impl> const platform::DispatchTable& FTPPatternsDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using platform::dispatchPut;
    using GetPattern = HRESULT (Impl::*)(SHORT, QString*);
    using PutPattern = HRESULT (Impl::*)(SHORT, const QString&);
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_NumberOfPatterns>("NumberOfPatterns", DISPID_FTPPATTERNS_NUMBEROFPATTERNS,
                                                 VT_I2),
        dispatchGet<static_cast<GetPattern>(&Impl::get_Pattern)>("Pattern", DISPID_FTPPATTERNS_PATTERN,
                                                                 VT_BSTR, {DispatchParam{VT_I2}}),
        dispatchPut<static_cast<PutPattern>(&Impl::put_Pattern)>("Pattern", DISPID_FTPPATTERNS_PATTERN,
                                                                 VT_BSTR, {DispatchParam{VT_I2}}),
        dispatchMethod<&Impl::AddPattern>("AddPattern", DISPID_FTPPATTERNS_ADDPATTERN,
                                          {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::DeletePattern>("DeletePattern", DISPID_FTPPATTERNS_DELETEPATTERN,
                                             {DispatchParam{VT_I2}}),
    };
    return table;
}

// The member table of IFTPParser.
template <class Impl> const platform::DispatchTable& FTPParserDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_DirItem>("DirItem", DISPID_FTPPARSER_DIRITEM, VT_BSTR),
        dispatchPut<&Impl::put_DirItem>("DirItem", DISPID_FTPPARSER_DIRITEM, VT_BSTR),
        dispatchGet<&Impl::get_Size>("Size", DISPID_FTPPARSER_SIZE, VT_I4),
        dispatchGet<&Impl::get_Name>("Name", DISPID_FTPPARSER_NAME, VT_BSTR),
        dispatchGet<&Impl::get_Owner>("Owner", DISPID_FTPPARSER_OWNER, VT_BSTR),
        dispatchGet<&Impl::get_Group>("Group", DISPID_FTPPARSER_GROUP, VT_BSTR),
        dispatchGet<&Impl::get_Permissions>("Permissions", DISPID_FTPPARSER_PERMISSIONS, VT_BSTR),
        dispatchGet<&Impl::get_Links>("Links", DISPID_FTPPARSER_LINKS, VT_BSTR),
        dispatchGet<&Impl::get_Date>("Date", DISPID_FTPPARSER_DATE, VT_DATE),
        dispatchGet<&Impl::get_Type>("Type", DISPID_FTPPARSER_TYPE, VT_I4),
    };
    return table;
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
