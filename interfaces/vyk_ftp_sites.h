// The stored logons of the FTP client library: an account (IFTPUser), a site (IFTPSite) and their
// collections (IFTPSites, IFTPUsers), with identifiers, dispids and member tables; the FTP object's own
// interfaces build on the site's. Strings travel as QString.
#pragma once

#include "platform/com/dispatch.h"

// Item and Remove of the site and account collections: no entry has that key.
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = VYK_HR(0x8002802B);

// ---- accounts and sites

// One account: a logon name, a password and an account string (FTP ACCT). Slots 7 to 12.
struct IFTPUser : IDispatch {
    VYK_DECLARE_IID("0CAFBF9B-3443-11D3-A435-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get_LogonName(QString* pVal) = 0;
    virtual HRESULT put_LogonName(const QString& newVal) = 0;
    virtual HRESULT get_LogonPassword(QString* pVal) = 0;
    virtual HRESULT put_LogonPassword(const QString& newVal) = 0;
    virtual HRESULT get_Account(QString* pVal) = 0;
    virtual HRESULT put_Account(const QString& newVal) = 0;
};

// A server with its logon. Slots 7 to 16: the IFTPUser members, then Host and Directory. put Host takes
// "[user[:password]@]host": the last '@' ends the user part, the first ':' in it starts the password.
struct IFTPSite : IFTPUser {
    VYK_DECLARE_IID("CFBD34A8-CD23-11D2-A410-00104B116793")
    using BaseInterface = IFTPUser;

    virtual HRESULT get_Host(QString* pVal) = 0;
    virtual HRESULT put_Host(const QString& newVal) = 0;
    virtual HRESULT get_Directory(QString* pVal) = 0;
    virtual HRESULT put_Directory(const QString& newVal) = 0;
};

// The stored sites, keyed by host in ordinal order. Item and Remove take a VT_BSTR key (a host) or a
// position in key order (any other value converted to a 32-bit integer). Slots 7 to 11.
struct IFTPSites : IDispatch {
    VYK_DECLARE_IID("7890A6A7-D039-11D2-A410-00104B116793")
    using BaseInterface = IDispatch;

    // An IEnumVARIANT over the sites in key order (VT_UNKNOWN items).
    virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;
    virtual HRESULT get_Item(const Variant& Key, IFTPSite** ppSite) = 0;
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT Add(IFTPSite* pSite) = 0;
    virtual HRESULT Remove(const Variant& Key) = 0;
};

// The stored accounts, keyed by logon name in ordinal order; as IFTPSites. Slots 7 to 11.
struct IFTPUsers : IDispatch {
    VYK_DECLARE_IID("0CAFBF9C-3443-11D3-A435-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;
    virtual HRESULT get_Item(const Variant& Key, IFTPUser** ppUser) = 0;
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT Add(IFTPUser* pUser) = 0;
    virtual HRESULT Remove(const Variant& Key) = 0;
};
inline constexpr IID IID_IFTPUser = IFTPUser::iid;
inline constexpr IID IID_IFTPSite = IFTPSite::iid;
inline constexpr IID IID_IFTPSites = IFTPSites::iid;
inline constexpr IID IID_IFTPUsers = IFTPUsers::iid;

// ---- dispids

inline constexpr DISPID DISPID_FTPUSER_LOGONNAME = 13;
inline constexpr DISPID DISPID_FTPUSER_LOGONPASSWORD = 9;
inline constexpr DISPID DISPID_FTPUSER_ACCOUNT = 15;
inline constexpr DISPID DISPID_FTPSITE_HOST = 7;
inline constexpr DISPID DISPID_FTPSITE_DIRECTORY = 5;

inline constexpr DISPID DISPID_FTPCOLLECTION_NEWENUM = DISPID_NEWENUM;
inline constexpr DISPID DISPID_FTPCOLLECTION_ITEM = DISPID_VALUE;
inline constexpr DISPID DISPID_FTPCOLLECTION_COUNT = 1;
inline constexpr DISPID DISPID_FTPCOLLECTION_ADD = 2;
inline constexpr DISPID DISPID_FTPCOLLECTION_REMOVE = 3;

// ---- member tables, for an implementation class Impl (the `self` its Invoke passes). Instantiated for the
// interface itself they describe it (names, dispids, parameters) and call through its vtable.

namespace vyk_ftp_detail {

// An interface result (a site or an account) travels as VT_DISPATCH.
template <class Impl, class Item, auto Method> platform::DispatchThunk itemGetter()
{
    return [](void* self, Variant* args, UINT count, Variant* result) -> HRESULT {
        if (count < 1) return DISP_E_BADPARAMCOUNT;
        Item* item = nullptr;
        const HRESULT hr = (static_cast<Impl*>(self)->*Method)(args[0], &item);
        if (SUCCEEDED(hr) && result) *result = Variant(static_cast<IDispatch*>(item));
        if (item) item->Release();
        return hr;
    };
}

// An interface argument (a site or an account) is taken from any VT_DISPATCH or VT_UNKNOWN value.
template <class Impl, class Item, auto Method> platform::DispatchThunk itemAdder()
{
    return [](void* self, Variant* args, UINT count, Variant*) -> HRESULT {
        if (count < 1) return DISP_E_BADPARAMCOUNT;
        const Variant value = args[0].dereferenced();
        IUnknown* unknown = value.vt() == VT_DISPATCH  ? static_cast<IUnknown*>(value.pdispVal())
                            : value.vt() == VT_UNKNOWN ? value.punkVal()
                                                       : nullptr;
        if (!unknown && value.vt() != VT_DISPATCH && value.vt() != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        Item* item = nullptr;
        if (unknown && FAILED(unknown->QueryInterface(uuidof<Item>(), reinterpret_cast<void**>(&item))))
            return DISP_E_TYPEMISMATCH;
        const HRESULT hr = (static_cast<Impl*>(self)->*Method)(item);
        if (item) item->Release();
        return hr;
    };
}

// The IFTPUser members, then `own`.
template <class Impl, class... Own> platform::DispatchTable userTable(Own... own)
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    return platform::DispatchTable{
        dispatchGet<&Impl::get_LogonName>("LogonName", DISPID_FTPUSER_LOGONNAME, VT_BSTR),
        dispatchPut<&Impl::put_LogonName>("LogonName", DISPID_FTPUSER_LOGONNAME, VT_BSTR),
        dispatchGet<&Impl::get_LogonPassword>("LogonPassword", DISPID_FTPUSER_LOGONPASSWORD, VT_BSTR),
        dispatchPut<&Impl::put_LogonPassword>("LogonPassword", DISPID_FTPUSER_LOGONPASSWORD, VT_BSTR),
        dispatchGet<&Impl::get_Account>("Account", DISPID_FTPUSER_ACCOUNT, VT_BSTR),
        dispatchPut<&Impl::put_Account>("Account", DISPID_FTPUSER_ACCOUNT, VT_BSTR),
        std::move(own)...,
    };
}

// The IFTPSite members (those of IFTPUser first), then `own`.
template <class Impl, class... Own> platform::DispatchTable siteTable(Own... own)
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    return userTable<Impl>(dispatchGet<&Impl::get_Host>("Host", DISPID_FTPSITE_HOST, VT_BSTR),
                           dispatchPut<&Impl::put_Host>("Host", DISPID_FTPSITE_HOST, VT_BSTR),
                           dispatchGet<&Impl::get_Directory>("Directory", DISPID_FTPSITE_DIRECTORY, VT_BSTR),
                           dispatchPut<&Impl::put_Directory>("Directory", DISPID_FTPSITE_DIRECTORY, VT_BSTR),
                           std::move(own)...);
}

// The members of a collection of Item (IFTPSite or IFTPUser).
template <class Impl, class Item> platform::DispatchTable collectionTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using Getter = HRESULT (Impl::*)(const Variant&, Item**);
    using Adder = HRESULT (Impl::*)(Item*);
    return platform::DispatchTable{
        dispatchGet<&Impl::get__NewEnum>("_NewEnum", DISPID_FTPCOLLECTION_NEWENUM, VT_UNKNOWN),
        {QStringLiteral("Item"), DISPID_FTPCOLLECTION_ITEM, platform::MemberKind::PropertyGet,
         std::vector<DispatchParam>{DispatchParam{VT_VARIANT}}, VT_DISPATCH,
         itemGetter<Impl, Item, static_cast<Getter>(&Impl::get_Item)>()},
        dispatchGet<&Impl::get_Count>("Count", DISPID_FTPCOLLECTION_COUNT, VT_I4),
        {QStringLiteral("Add"), DISPID_FTPCOLLECTION_ADD, platform::MemberKind::Method,
         std::vector<DispatchParam>{DispatchParam{VT_VARIANT}}, VT_EMPTY,
         itemAdder<Impl, Item, static_cast<Adder>(&Impl::Add)>()},
        dispatchMethod<&Impl::Remove>("Remove", DISPID_FTPCOLLECTION_REMOVE, {DispatchParam{VT_VARIANT}}),
    };
}

} // namespace vyk_ftp_detail

// The member table of IFTPUser.
template <class Impl> const platform::DispatchTable& FTPUserDispatchTable()
{
    static const platform::DispatchTable table = vyk_ftp_detail::userTable<Impl>();
    return table;
}

// The member table of IFTPSite.
template <class Impl> const platform::DispatchTable& FTPSiteDispatchTable()
{
    static const platform::DispatchTable table = vyk_ftp_detail::siteTable<Impl>();
    return table;
}

// The member table of IFTPSites.
template <class Impl> const platform::DispatchTable& FTPSitesDispatchTable()
{
    static const platform::DispatchTable table = vyk_ftp_detail::collectionTable<Impl, IFTPSite>();
    return table;
}

// The member table of IFTPUsers.
template <class Impl> const platform::DispatchTable& FTPUsersDispatchTable()
{
    static const platform::DispatchTable table = vyk_ftp_detail::collectionTable<Impl, IFTPUser>();
    return table;
}
