/*
 * Gives each served dispatch table a fallback: names the table lacks are searched in the coclass's
 * interfaces and registered under negative ids, and calls on those ids are forwarded to the
 * interface that owns the member. A holder's registry is a vector indexed by entry position plus a
 * map from entry to index that keeps entries unique; both are changed and read under the
 * module-wide lock. An id exists only after getIDsOfNames has registered it.
 */
#include "ftp/base/multi_dispatch.h"

#include "platform/com/error_info.h"

#include <array>
#include <cassert>
#include <cstring>

namespace ftp {

namespace {

// Copies the IID's 16 bytes into four words in memory order; std::array's operator< then compares
// them lexicographically, which gives the map a consistent total order.
std::array<std::uint32_t, 4> wordsOf(const IID& iid)
{
    std::array<std::uint32_t, 4> words{};
    std::memcpy(words.data(), &iid, sizeof(words));
    return words;
}

} // namespace

std::mutex& multiDispatchLock()
{
    static std::mutex lock;
    return lock;
}

bool MultiDispatchHolder::EntryOrder::operator()(const MemberEntry& a, const MemberEntry& b) const
{
    // The same dispid in two interfaces makes two entries, e.g. member 3 of IFTPPatterns and
    // member 3 of IVYKDialUp get separate ids.
    if (a.memberId != b.memberId) return a.memberId < b.memberId;
    return wordsOf(a.iid) < wordsOf(b.iid);
}

MultiDispatchHolder::MultiDispatchHolder(const IID& iid, std::span<const FTPCoclassInterface> (*coclass)())
    : m_iid(iid), m_coclass(coclass)
{
}

LONG MultiDispatchHolder::registerMember(DISPID memberId, const IID& iid,
                                         const std::unique_lock<std::mutex>& lock)
{
    assert(lock.owns_lock() && lock.mutex() == &multiDispatchLock());
    (void)lock;
    const MemberEntry entry{memberId, iid};
    // A known (member, interface) pair, such as the result of a repeated lookup of one name,
    // returns the index it already has, so ids stay stable.
    const auto found = m_index.find(entry);
    if (found != m_index.end()) return found->second;
    // The entry is stored before the count grows, so a reader that sees the count also finds the
    // entry; the first entry gets index 0.
    const LONG index = m_nEntries.load();
    m_entries.push_back(entry);
    m_index.emplace(entry, index);
    m_nEntries.fetch_add(1);
    return index;
}

HRESULT MultiDispatchHolder::getIDsOfNames(const platform::DispatchTable& table, const QString* names,
                                           UINT count, DISPID* ids)
{
    const HRESULT own = table.getIDsOfNames(names, count, ids);
    if (own != DISP_E_UNKNOWNNAME) return own;
    // The search. Binding the name in the interface's own description first would find only what the own
    // lookup found (both include inherited members), so it is left out.
    HRESULT hr = DISP_E_UNKNOWNNAME;
    // The first interface in list order whose lookup succeeds wins; hr keeps the last failure, or
    // DISP_E_UNKNOWNNAME for an empty list.
    for (const FTPCoclassInterface& itf : m_coclass()) {
        std::vector<DISPID> found(count, DISPID_UNKNOWN);
        hr = itf.members().getIDsOfNames(names, count, found.data());
        if (FAILED(hr)) continue;
        LONG index = 0;
        {
            std::unique_lock<std::mutex> lock(multiDispatchLock());
            index = registerMember(found[0], itf.iid, lock);
        }
        ids[0] = index - MULTIDISP_ID_OFFSET;
        // The further names (named arguments) keep the ids of the interface the first was found in.
        for (UINT i = 1; i < count; ++i)
            ids[i] = found[i];
        return S_OK;
    }
    return hr;
}

HRESULT MultiDispatchHolder::invoke(const platform::DispatchTable& table, void* self, IUnknown* object,
                                    DISPID dispid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                    EXCEPINFO* excepInfo, UINT* argErr)
{
    const HRESULT own = table.invoke(self, dispid, flags, params, result, excepInfo, argErr);
    if (own != DISP_E_MEMBERNOTFOUND) return own;
    // Clears the thread's error information so a failure returned below carries no stale
    // IErrorInfo.
    SetErrorInfo(0, nullptr);
    MemberEntry entry{};
    {
        std::unique_lock<std::mutex> lock(multiDispatchLock());
        // As unsigned, an id below -4336 wraps to a huge value, so one comparison rejects ids both
        // below and beyond the entries, e.g. -4337 becomes 0xFFFFFFFF.
        const auto index = std::uint32_t(dispid + MULTIDISP_ID_OFFSET);
        if (index >= std::uint32_t(m_nEntries.load())) return DISP_E_MEMBERNOTFOUND;
        // The entry is copied out so the forwarded call runs without the lock.
        entry = m_entries[index];
    }
    void* pointer = nullptr;
    const HRESULT hr = object->QueryInterface(entry.iid, &pointer);
    if (FAILED(hr)) return hr;
    auto* target = static_cast<IDispatch*>(pointer);
    const HRESULT invoked =
        target->Invoke(entry.memberId, GUID_NULL, lcid, flags, params, result, excepInfo, argErr);
    target->Release();
    return invoked;
}

MultiDispatchHolder& multiDispatchHolder(MultiTable table)
{
    static MultiDispatchHolder ftp(IID_IFTP, &FTPCoclassInterfaces);
    static MultiDispatchHolder ftpAdvanced(IID_IFTPAdvanced, &FTPCoclassInterfaces);
    static MultiDispatchHolder ftpSite(IID_IFTPSite, &FTPCoclassInterfaces);
    static MultiDispatchHolder ftpPatterns(IID_IFTPPatterns, &FTPCoclassInterfaces);
    static MultiDispatchHolder ftpSetDialUp(IID_IVYKSetDialUp, &FTPCoclassInterfaces);
    static MultiDispatchHolder parser(IID_IFTPParser, &FTPParserCoclassInterfaces);
    static MultiDispatchHolder parserPatterns(IID_IFTPPatterns, &FTPParserCoclassInterfaces);
    switch (table) {
    case MultiTable::Ftp:
        return ftp;
    case MultiTable::FtpAdvanced:
        return ftpAdvanced;
    case MultiTable::FtpSite:
        return ftpSite;
    case MultiTable::FtpPatterns:
        return ftpPatterns;
    case MultiTable::FtpSetDialUp:
        return ftpSetDialUp;
    case MultiTable::Parser:
        return parser;
    case MultiTable::ParserPatterns:
        return parserPatterns;
    }
    return ftp;
}

} // namespace ftp
