// The stored logons of the FTP client library: an account (IFTPUser), a site (IFTPSite) and their
// collections (IFTPSites, IFTPUsers), with identifiers, dispids and descriptions; the FTP object's own
// interfaces build on the site's. Strings travel as QString.
#pragma once

#include "platform/com/face.h"

// Item and Remove of the site and account collections: no entry has that key.
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = VYK_HR(0x8002802B);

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

namespace vyk_ftp_detail {

// The item type of a collection member: `HRESULT (const Variant& key, Item** item)` or `HRESULT (Item*)`.
template <class M> struct CollectionItem;
template <class C, class Item> struct CollectionItem<HRESULT (C::*)(const Variant&, Item**)> {
    using type = Item;
};
template <class C, class Item> struct CollectionItem<HRESULT (C::*)(Item*)> {
    using type = Item;
};

// An interface result (a site or an account) travels as VT_DISPATCH.
struct ItemResult {
    template <class Target, auto Member> static platform::DispatchThunk thunk()
    {
        using Item = typename CollectionItem<decltype(Member)>::type;
        return [](void* self, Variant* args, UINT count, Variant* result) -> HRESULT {
            if (count < 1) return DISP_E_BADPARAMCOUNT;
            Item* item = nullptr;
            const HRESULT hr = (Target::of(self).*Member)(args[0], &item);
            if (SUCCEEDED(hr) && result) *result = Variant(static_cast<IDispatch*>(item));
            if (item) item->Release();
            return hr;
        };
    }
};

// An interface argument (a site or an account) is taken from any VT_DISPATCH or VT_UNKNOWN value.
struct ItemArgument {
    template <class Target, auto Member> static platform::DispatchThunk thunk()
    {
        using Item = typename CollectionItem<decltype(Member)>::type;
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
            const HRESULT hr = (Target::of(self).*Member)(item);
            if (item) item->Release();
            return hr;
        };
    }
};

} // namespace vyk_ftp_detail

// ---- accounts and sites

// One account: a logon name, a password and an account string (FTP ACCT). Slots 7 to 12.
#define VYK_MEMBERS_IFTPUser(X)                                                                              \
    X(GET, LogonName, DISPID_FTPUSER_LOGONNAME, VT_BSTR, HRESULT(QString* pVal))                             \
    X(PUT, LogonName, DISPID_FTPUSER_LOGONNAME, VT_BSTR, HRESULT(const QString& newVal))                     \
    X(GET, LogonPassword, DISPID_FTPUSER_LOGONPASSWORD, VT_BSTR, HRESULT(QString* pVal))                     \
    X(PUT, LogonPassword, DISPID_FTPUSER_LOGONPASSWORD, VT_BSTR, HRESULT(const QString& newVal))             \
    X(GET, Account, DISPID_FTPUSER_ACCOUNT, VT_BSTR, HRESULT(QString* pVal))                                 \
    X(PUT, Account, DISPID_FTPUSER_ACCOUNT, VT_BSTR, HRESULT(const QString& newVal))
struct IFTPUser : IDispatch {
    VYK_DECLARE_IID("0CAFBF9B-3443-11D3-A435-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IFTPUser)
};

// A server with its logon. Slots 7 to 16: the IFTPUser members, then Host and Directory. put Host takes
// "[user[:password]@]host": the last '@' ends the user part, the first ':' in it starts the password.
#define VYK_MEMBERS_IFTPSite(X)                                                                              \
    X(GET, Host, DISPID_FTPSITE_HOST, VT_BSTR, HRESULT(QString* pVal))                                       \
    X(PUT, Host, DISPID_FTPSITE_HOST, VT_BSTR, HRESULT(const QString& newVal))                               \
    X(GET, Directory, DISPID_FTPSITE_DIRECTORY, VT_BSTR, HRESULT(QString* pVal))                             \
    X(PUT, Directory, DISPID_FTPSITE_DIRECTORY, VT_BSTR, HRESULT(const QString& newVal))
struct IFTPSite : IFTPUser {
    VYK_DECLARE_IID("CFBD34A8-CD23-11D2-A410-00104B116793")
    using BaseInterface = IFTPUser;
    VYK_FACE(IFTPSite)
};

// The stored sites, keyed by host in ordinal order. Item and Remove take a VT_BSTR key (a host) or a
// position in key order (any other value converted to a 32-bit integer). Slots 7 to 11.
#define VYK_MEMBERS_IFTPSites(X)                                                                             \
    /* An IEnumVARIANT over the sites in key order (VT_UNKNOWN items). */                                    \
    X(GET, _NewEnum, DISPID_FTPCOLLECTION_NEWENUM, VT_UNKNOWN, HRESULT(IUnknown** ppUnk))                    \
    X(GET_WITH, Item, DISPID_FTPCOLLECTION_ITEM, VT_DISPATCH,                                                \
      HRESULT(const Variant& Key, IFTPSite** ppSite), vyk_ftp_detail::ItemResult, VT_VARIANT)                \
    X(GET, Count, DISPID_FTPCOLLECTION_COUNT, VT_I4, HRESULT(LONG* pVal))                                    \
    X(METHOD_WITH, Add, DISPID_FTPCOLLECTION_ADD, VT_EMPTY, HRESULT(IFTPSite* pSite),                        \
      vyk_ftp_detail::ItemArgument, VT_VARIANT)                                                              \
    X(METHOD, Remove, DISPID_FTPCOLLECTION_REMOVE, VT_EMPTY, HRESULT(const Variant& Key), VT_VARIANT)
struct IFTPSites : IDispatch {
    VYK_DECLARE_IID("7890A6A7-D039-11D2-A410-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IFTPSites)
};

// The stored accounts, keyed by logon name in ordinal order; as IFTPSites. Slots 7 to 11.
#define VYK_MEMBERS_IFTPUsers(X)                                                                             \
    X(GET, _NewEnum, DISPID_FTPCOLLECTION_NEWENUM, VT_UNKNOWN, HRESULT(IUnknown** ppUnk))                    \
    X(GET_WITH, Item, DISPID_FTPCOLLECTION_ITEM, VT_DISPATCH,                                                \
      HRESULT(const Variant& Key, IFTPUser** ppUser), vyk_ftp_detail::ItemResult, VT_VARIANT)                \
    X(GET, Count, DISPID_FTPCOLLECTION_COUNT, VT_I4, HRESULT(LONG* pVal))                                    \
    X(METHOD_WITH, Add, DISPID_FTPCOLLECTION_ADD, VT_EMPTY, HRESULT(IFTPUser* pUser),                        \
      vyk_ftp_detail::ItemArgument, VT_VARIANT)                                                              \
    X(METHOD, Remove, DISPID_FTPCOLLECTION_REMOVE, VT_EMPTY, HRESULT(const Variant& Key), VT_VARIANT)
struct IFTPUsers : IDispatch {
    VYK_DECLARE_IID("0CAFBF9C-3443-11D3-A435-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IFTPUsers)
};
inline constexpr IID IID_IFTPUser = IFTPUser::iid;
inline constexpr IID IID_IFTPSite = IFTPSite::iid;
inline constexpr IID IID_IFTPSites = IFTPSites::iid;
inline constexpr IID IID_IFTPUsers = IFTPUsers::iid;

// ---- member tables, for the class that implements an interface

template <class Owner> const platform::DispatchTable& FTPUserDispatchTable()
{
    return platform::faceTable<IFTPUser, Owner>();
}
template <class Owner> const platform::DispatchTable& FTPSiteDispatchTable()
{
    return platform::faceTable<IFTPSite, Owner>();
}
template <class Owner> const platform::DispatchTable& FTPSitesDispatchTable()
{
    return platform::faceTable<IFTPSites, Owner>();
}
template <class Owner> const platform::DispatchTable& FTPUsersDispatchTable()
{
    return platform::faceTable<IFTPUsers, Owner>();
}
