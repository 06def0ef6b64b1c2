/*
 * Keeps the FTP sites in a map keyed by host and persists them below the bag's Section\"FTP
 * Sites": the count "NumSites" and one sub-section "Site N" per site in key order. A SitesPlace
 * guard moves the bag into that section for Load and Save and, once entered, restores the caller's
 * Section with an empty SubSection on every return. Save needs a bag flagged as user settings; it
 * deletes the section first and, when the bag cannot, clears the values of sub-sections past the
 * new count.
 */
#include "ftp/sites/ftp_sites.h"

#include "ftp/sites/ftp_site.h"
#include "ftp/sites/stale_sections.h"

namespace {

constexpr const char* siteCountValue = "NumSites";

// The value names one site writes, its own and its account's, so stale sub-sections lose all of
// them.
QStringList siteValues()
{
    return {QString::fromLatin1(CFTPSite::hostValue), QString::fromLatin1(CFTPSite::directoryValue),
            QString::fromLatin1(CFTPUser::logonNameValue), QString::fromLatin1(CFTPUser::logonPasswordValue),
            QString::fromLatin1(CFTPUser::accountValue)};
}

// Moves the bag to Section\"FTP Sites" for the life of the object, then back to the Section it had, with an
// empty SubSection.
class SitesPlace {
public:
    explicit SitesPlace(IVYKBag* place) : m_place(place) {}
    ~SitesPlace()
    {
        // When get_Section failed nothing was moved, so nothing is put back; once entered, even a
        // failed put_Section is followed by restoring the saved Section.
        if (!m_entered) return;
        m_place->put_Section(m_section);
        m_place->put_SubSection(QString());
    }
    HRESULT enter()
    {
        if (FAILED(m_place->get_Section(&m_section))) return E_NOTIMPL;
        m_entered = true;
        return m_place->put_Section(CFTPSites::sitesSection(m_section));
    }

private:
    IVYKBag* m_place;
    QString m_section;
    bool m_entered = false;
};

} // namespace

QString CFTPSites::subSectionName(LONG position)
{
    // No zero padding: positions 0 and 10 give "Site 0" and "Site 10".
    return QStringLiteral("Site %1").arg(position);
}

QString CFTPSites::sitesSection(const QString& section)
{
    // An empty Section gives "FTP Sites"; a Section "Net" gives "Net\FTP Sites".
    return section.isEmpty() ? QStringLiteral("FTP Sites") : section + QStringLiteral("\\FTP Sites");
}

HRESULT CFTPSites::get__NewEnum(IUnknown** ppUnk)
{
    return ftp::newItemEnumerator(static_cast<IFTPSites*>(this), m_sites, ppUnk);
}

HRESULT CFTPSites::get_Item(const Variant& Key, IFTPSite** ppSite)
{
    return m_sites.item(Key, ppSite);
}

HRESULT CFTPSites::get_Count(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = LONG(m_sites.itemCount());
    return S_OK;
}

HRESULT CFTPSites::Add(IFTPSite* pSite)
{
    if (!pSite) return E_INVALIDARG;
    QString host;
    if (FAILED(pSite->get_Host(&host))) return E_INVALIDARG;
    // Keyed by the host as get_Host reports it, which for a CFTPSite excludes any "user@" part; a
    // second site with the same host replaces the first.
    m_sites.put(host, pSite);
    return S_OK;
}

HRESULT CFTPSites::Remove(const Variant& Key)
{
    return m_sites.remove(Key);
}

HRESULT CFTPSites::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT CFTPSites::GetPages(CAUUID* pPages)
{
    return ftp::onePage(pPages, CLSID_FTPConnectionsPage);
}

HRESULT CFTPSites::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    if (!pPropBag) return E_INVALIDARG;
    ComPtr<IVYKBag> place;
    if (FAILED(pPropBag->QueryInterface(place.put()))) return E_NOTIMPL;
    SitesPlace sites(place.get());
    RETURN_IF_FAILED(sites.enter());
    return loadSites(pPropBag, place.get(), pErrorLog);
}

HRESULT CFTPSites::loadSites(IPropertyBag* bag, IVYKBag* place, IErrorLog* log)
{
    Variant count = Variant(LONG(0));
    // The read gets no error log, so a missing count is not reported to pErrorLog.
    const HRESULT read = bag->Read(QString::fromLatin1(siteCountValue), &count, nullptr);
    if (read == E_INVALIDARG) return S_OK; // nothing stored yet: no sites
    RETURN_IF_FAILED(read);
    // Unlike the accounts, a count that does not convert to an integer fails Load; a negative one
    // loads nothing.
    RETURN_IF_FAILED(count.changeType(VT_I4));
    for (LONG i = 0; i < count.lVal(); ++i) {
        // The last site's SubSection stays set until the guard clears it on return.
        RETURN_IF_FAILED(place->put_SubSection(subSectionName(i)));
        ComPtr<CFTPSite> site;
        RETURN_IF_FAILED(CFTPSite::create(site));
        RETURN_IF_FAILED(site->Load(bag, log));
        RETURN_IF_FAILED(Add(site.get()));
    }
    return S_OK;
}

HRESULT CFTPSites::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    if (!pPropBag) return E_INVALIDARG;
    ComPtr<IVYKBag> place;
    ULONG flags = 0;
    // Any bag without IVYKBag or the VYK_USER_SETTINGS flag gets E_NOTIMPL and nothing is written.
    if (FAILED(pPropBag->QueryInterface(place.put())) || FAILED(place->get_Flags(&flags)) ||
        !(flags & VYK_USER_SETTINGS))
        return E_NOTIMPL;
    SitesPlace sites(place.get());
    RETURN_IF_FAILED(sites.enter());
    // A failed delete is not an error; it only selects the one-by-one cleanup below.
    const bool deleted = SUCCEEDED(place->DeleteSection());
    Variant count(LONG(m_sites.itemCount()));
    RETURN_IF_FAILED(pPropBag->Write(QString::fromLatin1(siteCountValue), &count));
    RETURN_IF_FAILED(saveSites(pPropBag, place.get()));
    if (deleted) return S_OK;
    // The bag cannot delete the section: the sub-sections of an earlier, larger save go one by one.
    return ftp::removeStaleSubSections(pPropBag, place.get(), LONG(m_sites.itemCount()), &subSectionName,
                                       siteValues());
}

HRESULT CFTPSites::saveSites(IPropertyBag* bag, IVYKBag* place)
{
    LONG position = 0;
    // Positions follow ordinal host order: hosts "b.net" and "a.org" save as Site 0 "a.org", then
    // Site 1 "b.net".
    for (const auto& [key, site] : m_sites.items()) {
        RETURN_IF_FAILED(place->put_SubSection(subSectionName(position++)));
        ComPtr<IPersistPropertyBag> persist;
        // A site without IPersistPropertyBag stops the save with that failure, after the count has
        // been written.
        RETURN_IF_FAILED(site->QueryInterface(persist.put()));
        RETURN_IF_FAILED(persist->Save(bag, TRUE, TRUE));
    }
    return S_OK;
}
