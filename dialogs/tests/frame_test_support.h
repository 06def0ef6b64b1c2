// What the property frame's tests share: the test page library registered into a registry of the test's
// own, recording UI services, the object the pages edit, a frame over test pages, and modal runs with an
// action inside the modal loop.
#pragma once

#include "dialogs/dialog_templates.h"
#include "dialogs/property_frame.h"
#include "platform/com/com_object.h"
#include "testing/component_registry.h"
#include "testing/recording_ui_services.h"
#include "testing/temp_registry.h"
#include "testing/test_pages/test_pages.h"

#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The object the test pages edit ("Value") and that names its pages (ISpecifyPropertyPages).
class ValueObject final
    : public platform::ComObject<ValueObject, platform::DispatchImpl<ValueObject, IDispatch>,
                                 ISpecifyPropertyPages> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            platform::dispatchGet<&ValueObject::getValue>("Value", 1, VT_I4),
            platform::dispatchPut<&ValueObject::putValue>("Value", 1, VT_I4),
        };
        return table;
    }
    HRESULT getValue(std::int32_t* v) { return *v = value, S_OK; }
    HRESULT putValue(std::int32_t v) { return value = v, S_OK; }
    HRESULT GetPages(CAUUID* pages) override;

    std::int32_t value = 7;
    std::vector<CLSID> pageClsids;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A frame with the pages, each given the value object.
    ComPtr<CPropertyFrame> makeFrame(std::initializer_list<CLSID> pages);
    // The test interface of the frame's page `index` (in the frame's order).
    static ComPtr<IVykTestPage> pageAt(CPropertyFrame& frame, int index);
    static ComPtr<IVykTestPage> pageWith(CPropertyFrame& frame, REFCLSID clsid);
    // The CLSIDs of the frame's pages in its order.
    static std::vector<CLSID> pageOrder(CPropertyFrame& frame);

    // DoModal; `whileOpen` runs inside the modal loop with the window made. A run still open after the action
    // is ended with Cancel; one that never ends is stopped by a 20 s guard (a test failure).
    static LONG runModal(IVYKDialog& dialog, const std::function<void()>& whileOpen,
                         HRESULT* result = nullptr);

    TempRegistry registry;
    LoadedComponentLibrary pagesLibrary;
    RecordingUiServices services;
    ScopedUiServices installed{services};
    ComPtr<ValueObject> object;
};

// Dialog units of template 201 in pixels.
int frameUnitsX(int units);
int frameUnitsY(int units);

// The names the test pages go by in failure messages.
const char* pageName(REFCLSID clsid);
