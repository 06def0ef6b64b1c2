// The echo component, a test component library: an apartment-threaded class with a dual interface, an event
// interface fired through a connection point, error info on failure, and a component category.
#pragma once

#include "platform/com/dispatch.h"

#include <cstdint>

inline constexpr CLSID CLSID_VykTestEcho = makeGuid("{5E0C7A41-93D2-4B8E-A1F6-2C7D9B0E4A13}");
// The same object registered as a free-threaded class.
inline constexpr CLSID CLSID_VykTestFreeEcho = makeGuid("{5E0C7A45-93D2-4B8E-A1F6-2C7D9B0E4A13}");
inline constexpr const char* testFreeEchoProgId = "VYK.TestFreeEcho";
inline constexpr CATID CATID_VykTestComponents = makeGuid("{5E0C7A42-93D2-4B8E-A1F6-2C7D9B0E4A13}");
inline constexpr const char* testEchoProgId = "VYK.TestEcho.1";
inline constexpr const char* testEchoIndependentProgId = "VYK.TestEcho";
inline constexpr const char* testEchoDescription = "VYK Test Echo";
inline constexpr const char* testCategoryDescription = "VYK Test Components";
// The failure Fail() reports.
inline constexpr HRESULT TESTECHO_E_FAILED = MAKE_HRESULT(1, FACILITY_ITF, 0x6001);

struct IVykTestEcho : IDispatch {
    VYK_DECLARE_IID("5E0C7A43-93D2-4B8E-A1F6-2C7D9B0E4A13")

    // dispid 1: gives the text back.
    virtual HRESULT Echo(const QString& text, QString* result) = 0;
    // dispid 2 (get): the address of the QThread the object runs its calls on.
    virtual HRESULT get_ThreadTag(std::int64_t* tag) = 0;
    // dispid 3: fails with TESTECHO_E_FAILED and error info carrying `description`.
    virtual HRESULT Fail(const QString& description) = 0;
    // dispid 4: fires Ping(value) to every sink before returning.
    virtual HRESULT FireNow(std::int32_t value) = 0;
    // dispid 5: fires Ping(value) from the object's thread after the call has returned.
    virtual HRESULT FireLater(std::int32_t value) = 0;
};

// The event interface: dispid 1 Ping(long value).
struct DVykTestEchoEvents : IDispatch {
    VYK_DECLARE_IID("5E0C7A44-93D2-4B8E-A1F6-2C7D9B0E4A13")
};

inline constexpr DISPID DISPID_TESTECHO_ECHO = 1;
inline constexpr DISPID DISPID_TESTECHO_THREADTAG = 2;
inline constexpr DISPID DISPID_TESTECHO_FAIL = 3;
inline constexpr DISPID DISPID_TESTECHO_FIRENOW = 4;
inline constexpr DISPID DISPID_TESTECHO_FIRELATER = 5;
inline constexpr DISPID DISPID_TESTECHOEVENTS_PING = 1;
