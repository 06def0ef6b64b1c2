// Multi-interface dispatch: a late-bound client that holds one of an object's dispatch interfaces may name
// the members of every interface the object's coclass lists.
//
// Each served interface table has one holder (a MultiDispatchHolder). A name the table does not know is
// searched in the coclass's interfaces in list order, the event interface included; the member found is
// registered in the holder as (its dispid, its interface) under the entry index it receives, and the name's
// id is that index - MULTIDISP_ID_OFFSET (the first registered -4336, the next -4335, ...). An id belongs to
// the holder that issued it. Invoking an id the table does not serve looks the entry up and invokes the
// member through the object's pointer for the entry's interface (E_NOINTERFACE for the event interface).
//
// Threads: the holders belong to the module and are shared by every object and thread. Registration and
// every read of an entry run under one module-wide lock (multiDispatchLock); the search and the forwarded
// call run outside it. Entries are only ever added, so an id stays valid for the life of the module.
#pragma once

#include "interfaces/vyk_ftp.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace ftp {

inline constexpr DISPID MULTIDISP_ID_OFFSET = 4336;

// The lock of every holder's registry.
std::mutex& multiDispatchLock();

class MultiDispatchHolder {
public:
    // `coclass` gives the ordered interface list of the coclass whose interfaces are searched. Every listed
    // interface derives IDispatch alone, so the object's pointer for it is an IDispatch pointer.
    MultiDispatchHolder(const IID& iid, std::span<const FTPCoclassInterface> (*coclass)());
    MultiDispatchHolder(const MultiDispatchHolder&) = delete;
    MultiDispatchHolder& operator=(const MultiDispatchHolder&) = delete;

    const IID& iid() const { return m_iid; }

    // The name lookup: the table's own lookup first, then the search.
    HRESULT getIDsOfNames(const platform::DispatchTable& table, const QString* names, UINT count,
                          DISPID* ids);
    // The forwarded invoke: the table's own invoke against `self` first; `object` is the interface that
    // received the call.
    HRESULT invoke(const platform::DispatchTable& table, void* self, IUnknown* object, DISPID dispid,
                   LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excepInfo,
                   UINT* argErr);

    // The entry index of (memberId, iid), added when it is new. `lock` holds multiDispatchLock().
    LONG registerMember(DISPID memberId, const IID& iid, const std::unique_lock<std::mutex>& lock);
    LONG entryCount() const { return m_nEntries.load(); }

private:
    struct MemberEntry {
        DISPID memberId;
        IID iid;
    };
    // By member id (signed), then the IID as four little-endian 32-bit words.
    struct EntryOrder {
        bool operator()(const MemberEntry& a, const MemberEntry& b) const;
    };

    const IID m_iid;
    std::span<const FTPCoclassInterface> (*const m_coclass)();
    std::atomic<LONG> m_nEntries{0};
    std::vector<MemberEntry> m_entries;
    std::map<MemberEntry, LONG, EntryOrder> m_index;
};

// The library's served tables, each with its holder.
enum class MultiTable {
    Ftp,            // the FTP object's IFTP table (also IFTPUser, IFTPSite and IDispatch)
    FtpAdvanced,    // its IFTPAdvanced table
    FtpSite,        // its second IFTPSite table, which no interface request reaches
    FtpPatterns,    // its IFTPPatterns table
    FtpSetDialUp,   // its IVYKSetDialUp table
    Parser,         // the parser's IFTPParser table (also IDispatch)
    ParserPatterns, // the parser's IFTPPatterns table
};

MultiDispatchHolder& multiDispatchHolder(MultiTable table);

template <MultiTable Which> MultiDispatchHolder& holderOf()
{
    return multiDispatchHolder(Which);
}

// The IDispatch of Interface (a dual interface of Owner) served from Table() through Holder(). List
// MultiDispatch<COwner, IFoo, &FooDispatchTable<COwner>, &holderOf<MultiTable::...>> among ComObject's
// interfaces in place of IFoo. There is no type library: GetTypeInfoCount gives 0.
template <class Owner, class Interface, const platform::DispatchTable& (*Table)(),
          MultiDispatchHolder& (*Holder)()>
class MultiDispatch : public Interface {
public:
    using InterfaceType = Interface;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, const QString* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return Holder().getIDsOfNames(Table(), rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        return Holder().invoke(Table(), static_cast<Owner*>(this), static_cast<Interface*>(this),
                               dispIdMember, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }
};

} // namespace ftp
