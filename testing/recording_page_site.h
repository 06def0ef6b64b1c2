// The site a property page under test is activated in: records the status changes the page reports, in order.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/persistence.h"

#include <vector>

class RecordingPageSite final : public platform::ComObject<RecordingPageSite, IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD flags) override { return statuses.push_back(flags), S_OK; }
    HRESULT GetLocaleID(LCID* locale) override { return *locale = 0x409, S_OK; }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(QKeyEvent*) override { return S_FALSE; }
    std::vector<DWORD> statuses;
};
