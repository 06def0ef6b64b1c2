/*
 * Removes numbered sub-sections from a first number upward. Each one is probed by moving the bag's
 * SubSection to it, and the walk stops at the first sub-section holding none of the given values.
 */
#include "ftp/sites/stale_sections.h"

#include "platform/com/hresult.h"

namespace ftp {

namespace {

bool holdsAny(IPropertyBag* bag, const QStringList& values)
{
    for (const QString& value : values) {
        Variant read;
        // A value counts as present only when it reads successfully and is not empty, so a value
        // written empty reads as gone.
        if (SUCCEEDED(bag->Read(value, &read, nullptr)) && !read.isEmpty()) return true;
    }
    return false;
}

HRESULT removeValues(IPropertyBag* bag, const QStringList& values)
{
    for (const QString& value : values) {
        Variant empty;
        RETURN_IF_FAILED(bag->Write(value, &empty));
    }
    return S_OK;
}

} // namespace

HRESULT removeStaleSubSections(IPropertyBag* bag, IVYKBag* place, LONG first,
                               const std::function<QString(LONG)>& name, const QStringList& values)
{
    HRESULT hr = S_OK;
    for (LONG number = first; number >= 0 && SUCCEEDED(hr); ++number) {
        hr = place->put_SubSection(name(number));
        if (FAILED(hr) || !holdsAny(bag, values)) break;
        // When DeleteSection fails or leaves values readable, each value is written empty instead.
        // After a save of 3 following a save of 5, Site 3 and Site 4 go this way and the walk
        // stops at the missing Site 5.
        if (FAILED(place->DeleteSection()) || holdsAny(bag, values)) hr = removeValues(bag, values);
    }
    // The SubSection is reset even after a failure; a removal error is returned in preference to
    // the reset's result.
    const HRESULT emptied = place->put_SubSection(QString());
    return FAILED(hr) ? hr : emptied;
}

} // namespace ftp
