// HRESULT, the result of every interface method, with the standard codes the components use.
#pragma once

#include "platform/base/types.h"

using HRESULT = std::int32_t;
using SCODE = HRESULT;

// The sign bit decides: any non-negative value succeeds, so S_FALSE (1) passes SUCCEEDED while not
// being S_OK.
constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Severity goes to bit 31 (only its lowest bit survives the shift), facility to bits 16 to 26
// (masked to 11 bits), code to the low 16 bits; e.g. MAKE_HRESULT(1, FACILITY_WIN32, 5) gives
// 0x80000000 | 0x70000 | 5 = 0x80070005, E_ACCESSDENIED.
constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code)
{
    return HRESULT((std::uint32_t(severity) << 31) | (std::uint32_t(facility & 0x7FF) << 16) |
                   (code & 0xFFFF));
}
// The low 16 bits; for a Win32-derived code this is the original error number, e.g. 0x80070057
// gives 0x57 (87).
constexpr unsigned HRESULT_CODE(HRESULT hr)
{
    return std::uint32_t(hr) & 0xFFFF;
}
// Bits 16 to 28; e.g. 0x80070057 >> 16 is 0x8007, masked to 7, FACILITY_WIN32.
constexpr unsigned HRESULT_FACILITY(HRESULT hr)
{
    return (std::uint32_t(hr) >> 16) & 0x1FFF;
}
// Bit 31 alone: 1 for every E_ constant below, 0 for S_OK and S_FALSE.
constexpr unsigned HRESULT_SEVERITY(HRESULT hr)
{
    return (std::uint32_t(hr) >> 31) & 1;
}

// Facilities as they sit from bit 16 up: the 0x8007xxxx codes below carry FACILITY_WIN32,
// 0x8002xxxx FACILITY_DISPATCH, 0x8004xxxx FACILITY_ITF, 0x8001xxxx FACILITY_RPC and 0x8008xxxx
// FACILITY_WINDOWS.
inline constexpr unsigned FACILITY_NULL = 0;
inline constexpr unsigned FACILITY_RPC = 1;
inline constexpr unsigned FACILITY_DISPATCH = 2;
inline constexpr unsigned FACILITY_STORAGE = 3;
inline constexpr unsigned FACILITY_ITF = 4;
inline constexpr unsigned FACILITY_WIN32 = 7;
inline constexpr unsigned FACILITY_WINDOWS = 8;
inline constexpr unsigned FACILITY_CONTROL = 10;

// A Win32 error number as an HRESULT; 0 stays S_OK, values that are already HRESULTs pass through.
constexpr HRESULT HRESULT_FROM_WIN32(std::int64_t x)
{
    // x is first cut to 32 bits, so zero and negative values come back unchanged; a positive
    // number keeps only its low 16 bits, e.g. 87 becomes MAKE_HRESULT(1, 7, 0x57) = 0x80070057,
    // E_INVALIDARG.
    return HRESULT(x) <= 0 ? HRESULT(x) : MAKE_HRESULT(1, FACILITY_WIN32, unsigned(x & 0xFFFF));
}

// Goes through uint32 so that a literal above INT32_MAX, such as 0x80004005, becomes the negative
// HRESULT of the same bit pattern (a modular conversion in C++20).
#define VYK_HR(x) HRESULT(std::uint32_t(x))

// Both are successes; a call that answers "nothing" with S_FALSE, as GetErrorInfo does, must be
// compared with S_OK, because SUCCEEDED alone accepts it.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_UNEXPECTED = VYK_HR(0x8000FFFF);
inline constexpr HRESULT E_NOTIMPL = VYK_HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = VYK_HR(0x80004002);
inline constexpr HRESULT E_POINTER = VYK_HR(0x80004003);
inline constexpr HRESULT E_ABORT = VYK_HR(0x80004004);
inline constexpr HRESULT E_FAIL = VYK_HR(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = VYK_HR(0x80070005);
inline constexpr HRESULT E_HANDLE = VYK_HR(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = VYK_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = VYK_HR(0x80070057);

// FACILITY_ITF codes: their meaning depends on the interface or call that returned them, not on
// the value alone.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = VYK_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = VYK_HR(0x80040111);
inline constexpr HRESULT CLASS_E_NOTLICENSED = VYK_HR(0x80040112);
inline constexpr HRESULT REGDB_E_READREGDB = VYK_HR(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = VYK_HR(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = VYK_HR(0x80040152);
inline constexpr HRESULT REGDB_E_INVALIDVALUE = VYK_HR(0x80040153);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = VYK_HR(0x80040154);
inline constexpr HRESULT REGDB_E_IIDNOTREG = VYK_HR(0x80040155);
inline constexpr HRESULT CO_E_NOTINITIALIZED = VYK_HR(0x800401F0);
inline constexpr HRESULT CO_E_ALREADYINITIALIZED = VYK_HR(0x800401F1);
inline constexpr HRESULT CO_E_CLASSSTRING = VYK_HR(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = VYK_HR(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = VYK_HR(0x800401F9);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = VYK_HR(0x800401FD);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = VYK_HR(0x80080005);
inline constexpr HRESULT CO_E_SERVER_STOPPING = VYK_HR(0x80080008);
inline constexpr HRESULT CO_E_OBJISREG = VYK_HR(0x800401FB);
inline constexpr HRESULT CO_E_OBJNOTREG = VYK_HR(0x800401FC);
inline constexpr HRESULT MK_E_UNAVAILABLE = VYK_HR(0x800401E3);
inline constexpr HRESULT RPC_E_CHANGED_MODE = VYK_HR(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = VYK_HR(0x80010108);
inline constexpr HRESULT RPC_E_SERVERFAULT = VYK_HR(0x80010105);
inline constexpr HRESULT RPC_E_WRONG_THREAD = VYK_HR(0x8001010E);
inline constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = VYK_HR(0x8001010D);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = VYK_HR(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = VYK_HR(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = VYK_HR(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = VYK_HR(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = VYK_HR(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = VYK_HR(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = VYK_HR(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = VYK_HR(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = VYK_HR(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = VYK_HR(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = VYK_HR(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = VYK_HR(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = VYK_HR(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = VYK_HR(0x8002000F);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = VYK_HR(0x80020011);
inline constexpr HRESULT DISP_E_DIVBYZERO = VYK_HR(0x80020012);

// The connection-point and self-registration codes share the values 0x80040200 and 0x80040201, so
// a comparison cannot tell them apart; only the call that returned the code gives its meaning.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = VYK_HR(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = VYK_HR(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = VYK_HR(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = VYK_HR(0x80040203);
inline constexpr HRESULT SELFREG_E_TYPELIB = VYK_HR(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = VYK_HR(0x80040201);
inline constexpr HRESULT CAT_E_CATIDNOEXIST = VYK_HR(0x80040160);
inline constexpr HRESULT CAT_E_NODESCRIPTION = VYK_HR(0x80040161);
inline constexpr HRESULT OLE_E_BLANK = VYK_HR(0x80040007);
// Facility 0 (FACILITY_NULL), like E_NOTIMPL and E_FAIL above, so HRESULT_FACILITY gives no hint
// of where it came from.
inline constexpr HRESULT E_PENDING = VYK_HR(0x8000000A);

// Propagates a failed HRESULT so that the main path of a method reads straight.
#define RETURN_IF_FAILED(expr)                                                                               \
    do {                                                                                                     \
        const HRESULT vyk_hr_ = (expr);                                                                      \
        if (FAILED(vyk_hr_)) return vyk_hr_;                                                                 \
    } while (0)
