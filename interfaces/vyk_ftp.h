// The FTP object of the client library VykFtp ("VYK.FTP"): the protocol client (IFTP), the wrappers the
// suite's clients use (IFTPHighLevel), uploads from memory (IFTPAdvanced), the dial-up connector an outside
// party may give (IVYKDialUp, set through IVYKSetDialUp); their identifiers, dispids and member tables, and
// the FTP coclass's ordered interface list (what late-bound clients may name through any of its dispatch
// interfaces). Its codes are in vyk_ftp_codes.h, its events in vyk_ftp_events.h, the listing parser in
// vyk_ftp_parser.h, accounts and sites in vyk_ftp_sites.h.
//
// Strings travel as QString; a member that takes a VARIANT* (the defaultable arguments of IFTP) takes a
// string when the Variant holds VT_BSTR or VT_BSTR | VT_BYREF; a null pointer or any other value leaves the
// property named as its default. Enumerated properties travel as LONG.
#pragma once

#include "interfaces/vyk_ftp_codes.h"
#include "interfaces/vyk_ftp_events.h"
#include "interfaces/vyk_ftp_parser.h"
#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/face.h"

#include <span>
#include <type_traits>
#include <utility>

// ---- dispids

inline constexpr DISPID DISPID_FTP_ALLOCBYTES = 2;
// The dispids of IFTP. In the member list, each GET and PUT of a property share one dispid, and
// IFTPHighLevel below reuses many of these numbers for its corresponding members.
inline constexpr DISPID DISPID_FTP_BLOCKING = 3;
inline constexpr DISPID DISPID_FTP_DEBUGMODE = 4;
inline constexpr DISPID DISPID_FTP_DSTFILENAME = 6;
inline constexpr DISPID DISPID_FTP_LASTERROR = 8;
inline constexpr DISPID DISPID_FTP_PATTERN = 10;
inline constexpr DISPID DISPID_FTP_SRCFILENAME = 11;
inline constexpr DISPID DISPID_FTP_TYPE = 12;
inline constexpr DISPID DISPID_FTP_READDATA = 14;
inline constexpr DISPID DISPID_FTP_TIMEOUT = 16;
// 17 is also the number of IFTPHighLevel's IsFtpBusy. The two sit in separate interfaces with
// separate member tables.
inline constexpr DISPID DISPID_FTP_STATE = 17;
inline constexpr DISPID DISPID_FTP_PORT = 18;
inline constexpr DISPID DISPID_FTP_QUOTECMD = 19;
inline constexpr DISPID DISPID_FTP_DISABLEPASV = 20;
inline constexpr DISPID DISPID_FTP_ALLOCATE = 21;
inline constexpr DISPID DISPID_FTP_APPEND = 22;
inline constexpr DISPID DISPID_FTP_CHANGEDIR = 23;
inline constexpr DISPID DISPID_FTP_CONNECT = 24;
inline constexpr DISPID DISPID_FTP_CREATEDIR = 25;
inline constexpr DISPID DISPID_FTP_DELETE = 26;
inline constexpr DISPID DISPID_FTP_DELETEDIR = 27;
inline constexpr DISPID DISPID_FTP_DISCONNECT = 28;
inline constexpr DISPID DISPID_FTP_GETCURRENTDIR = 29;
inline constexpr DISPID DISPID_FTP_GETDIRLIST = 30;
inline constexpr DISPID DISPID_FTP_GETFILE = 31;
inline constexpr DISPID DISPID_FTP_GETFILENAMELIST = 32;
inline constexpr DISPID DISPID_FTP_PARENTDIR = 33;
inline constexpr DISPID DISPID_FTP_PUTFILE = 34;
inline constexpr DISPID DISPID_FTP_PUTUNIQUEFILE = 35;
inline constexpr DISPID DISPID_FTP_RENAME = 36;
inline constexpr DISPID DISPID_FTP_REINITIALIZE = 37;
inline constexpr DISPID DISPID_FTP_ABORT = 38;
inline constexpr DISPID DISPID_FTP_SENDTYPE = 39;
inline constexpr DISPID DISPID_FTP_QUOTE = 40;
inline constexpr DISPID DISPID_FTP_VERSION = 41;
// 43 and 44 are the listing's item count and the item read by a VT_I4 index. IFTPHighLevel reuses
// both numbers for its own DirItems and DirItem.
inline constexpr DISPID DISPID_FTP_DIRITEMS = 43;
inline constexpr DISPID DISPID_FTP_DIRITEM = 44;
inline constexpr DISPID DISPID_FTP_CONNECTED = 45;
// LastMethod, LastErrorString and StateString (47 to 49) are read-only: the member list gives each
// of them only a GET.
inline constexpr DISPID DISPID_FTP_LASTMETHOD = 47;
inline constexpr DISPID DISPID_FTP_LASTERRORSTRING = 48;
inline constexpr DISPID DISPID_FTP_STATESTRING = 49;
// LibraryName and BlockingMode (50 and 51) are the only properties from 45 upward that have a PUT
// as well as a GET.
inline constexpr DISPID DISPID_FTP_LIBRARYNAME = 50;
inline constexpr DISPID DISPID_FTP_BLOCKINGMODE = 51;
// 52 to 54 are the resume members. IFTPHighLevel maps its IsResumeSupported, ResumeFetchFile and
// ResumePutFile onto these same numbers.
inline constexpr DISPID DISPID_FTP_ISRESUMESUPPORTED = 52;
inline constexpr DISPID DISPID_FTP_RESUMEGETFILE = 53;
inline constexpr DISPID DISPID_FTP_RESUMEPUTFILE = 54;
// -552 is the standard about-box dispid of ActiveX controls, so a container's About command
// reaches the About member.
inline constexpr DISPID DISPID_FTP_ABOUT = -552;

// IFTPHighLevel shares the dispids of the corresponding IFTP members.
inline constexpr DISPID DISPID_FTPHIGHLEVEL_ISCONNECTED = DISPID_FTP_CONNECTED;
// Written as the literal 17, the same number as IFTP's State, rather than as an alias of an IFTP
// constant like the other entries here.
inline constexpr DISPID DISPID_FTPHIGHLEVEL_ISFTPBUSY = 17;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_ISRESUMESUPPORTED = DISPID_FTP_ISRESUMESUPPORTED;
// The wrappers take the number of the IFTP member they correspond to. For example, FtpConnect is
// 24, the same as Connect, and FetchFile is 31, the same as GetFile.
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FTPCONNECT = DISPID_FTP_CONNECT;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FTPDISCONNECT = DISPID_FTP_DISCONNECT;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FTPABORT = DISPID_FTP_ABORT;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_GETDIRECTORYLISTING = DISPID_FTP_GETDIRLIST;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FETCHFILE = DISPID_FTP_GETFILE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_RESUMEFETCHFILE = DISPID_FTP_RESUMEGETFILE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_PUTFILE = DISPID_FTP_PUTFILE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_RESUMEPUTFILE = DISPID_FTP_RESUMEPUTFILE;
// 55 and 56 lie past IFTP's highest positive dispid, 54, so FetchFileSegment and GetFileSize share
// no number with any IFTP member.
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FETCHFILESEGMENT = 55;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DIRITEMS = DISPID_FTP_DIRITEMS;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DIRITEM = DISPID_FTP_DIRITEM;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_CREATEDIRECTORY = DISPID_FTP_CREATEDIR;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DELETE = DISPID_FTP_DELETE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DELETEDIRECTORY = DISPID_FTP_DELETEDIR;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_CHANGEDIRECTORY = DISPID_FTP_CHANGEDIR;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_GETFILESIZE = 56;

// IFTPAdvanced numbers its members from 1 in its own dispid space, in the order of its member
// list.
inline constexpr DISPID DISPID_FTPADVANCED_CREATEFILE = 1;
inline constexpr DISPID DISPID_FTPADVANCED_SENDDATA = 2;
inline constexpr DISPID DISPID_FTPADVANCED_SENDVARIANT = 3;
inline constexpr DISPID DISPID_FTPADVANCED_CLOSEFILE = 4;
inline constexpr DISPID DISPID_FTPADVANCED_GETNUMBEROFBUFFERSAVAILABLE = 5;

// The dial-up connector's numbers also start at 1. They belong to an object from outside the
// suite, so that object's Invoke must use the same numbers.
inline constexpr DISPID DISPID_VYKDIALUP_CONNECT = 1;
inline constexpr DISPID DISPID_VYKDIALUP_HANGUP = 2;
inline constexpr DISPID DISPID_VYKDIALUP_ISCONNECTED = 3;
// A single dispid serves both the get and the put of DialUpConnector, the only property of
// IVYKSetDialUp.
inline constexpr DISPID DISPID_VYKSETDIALUP_DIALUPCONNECTOR = 0x60020000;

namespace vyk_ftp_detail {

// A member whose arguments are all `const Variant*` (the defaultable arguments of IFTP): each argument is
// passed as a pointer to its Variant (a missing optional one as the missing marker, which takes the default).
struct VariantPointers {
    // Arity is defined only for pointers to member functions that return HRESULT; any other member
    // names the undefined primary template and fails to compile. The static_assert then rejects
    // any parameter whose type is not const Variant*.
    template <class M> struct Arity;
    template <class C, class... P> struct Arity<HRESULT (C::*)(P...)> {
        static_assert((std::is_same_v<P, const Variant*> && ...), "every argument is a const Variant*");
        static constexpr std::size_t value = sizeof...(P);
    };

    // Member is a template argument, so the call target is fixed at compile time and the returned
    // lambda needs no captures.
    template <class Target, auto Member> static platform::DispatchThunk thunk()
    {
        // The last parameter, the result slot, is unnamed and unused because every member bound
        // this way returns only an HRESULT.
        return [](void* self, Variant* args, UINT count, Variant*) -> HRESULT {
            constexpr std::size_t n = Arity<decltype(Member)>::value;
            // Fewer Variants than parameters is refused, and extra ones are ignored. Example:
            // Connect has three parameters, so a count of 2 gives DISP_E_BADPARAMCOUNT, while a
            // count of 3 or 4 calls it with args[0] to args[2].
            if (count < n) return DISP_E_BADPARAMCOUNT;
            auto& object = Target::of(self);
            // The index pack expands to one pointer per parameter, in order: args[0] goes to the
            // first parameter, args[1] to the second, and so on. For Append this calls
            // Append(&args[0], &args[1]), so the thunk depends on args arriving in declaration
            // order.
            return [&]<std::size_t... I>(std::index_sequence<I...>)
            {
                return (object.*Member)(static_cast<const Variant*>(&args[I])...);
            }
            (std::make_index_sequence<n>());
        };
    }
};

// SendData takes its bytes as a VT_UI1 | VT_BYREF pointer or a VT_UI1 array; a count beyond the array's size
// is refused.
struct DataArguments {
    // Unpacks SendData's three arguments: args[0] is the byte count, args[1] the data and args[2]
    // the last-packet flag. Fewer than three is refused.
    template <class Target, auto Member> static platform::DispatchThunk thunk()
    {
        return [](void* self, Variant* args, UINT count, Variant*) -> HRESULT {
            if (count < 3) return DISP_E_BADPARAMCOUNT;
            const ULONG bytes = args[0].ulVal();
            const BYTE* data = nullptr;
            // The dereferenced copy lets a by-reference array be handled the same as a direct one.
            // The VT_UI1 | VT_BYREF test below looks at the original Variant, because that case
            // needs the pointer itself.
            const Variant value = args[1].dereferenced();
            // A byte pointer carries no length, so it is passed on with bytes exactly as given.
            if (args[1].vt() == VARTYPE(VT_UI1 | VT_BYREF)) {
                data = static_cast<const BYTE*>(args[1].byref());
            } else if (const platform::SafeArray* array = value.parray()) {
                // An array must hold VT_UI1 elements and have at least bytes of them. For a
                // 100-element byte array, bytes 80 sends its first 80 bytes and bytes 120 fails
                // with DISP_E_TYPEMISMATCH, as does any array of VT_I2.
                if (array->elementType() != VT_UI1 || array->count() < bytes) return DISP_E_TYPEMISMATCH;
                data = array->data<BYTE>();
            } else if (bytes != 0) {
                return DISP_E_TYPEMISMATCH;
            }
            // Target::of turns the untyped self into the implementing object, as in the
            // VariantPointers thunk.
            return (Target::of(self).*Member)(bytes, data, args[2].boolVal());
        };
    }
};

} // namespace vyk_ftp_detail

// ---- the FTP object

// The protocol client. Slots 7 to 16 are the IFTPSite members, then these in order.
#define VYK_MEMBERS_IFTP(X)                                                                                  \
    X(GET, AllocBytes, DISPID_FTP_ALLOCBYTES, VT_I4, HRESULT(LONG* pVal))                                    \
    X(PUT, AllocBytes, DISPID_FTP_ALLOCBYTES, VT_I4, HRESULT(LONG newVal))                                   \
    X(GET, Blocking, DISPID_FTP_BLOCKING, VT_BOOL, HRESULT(VARIANT_BOOL* pVal))                              \
    X(PUT, Blocking, DISPID_FTP_BLOCKING, VT_BOOL, HRESULT(VARIANT_BOOL newVal))                             \
    X(GET, DebugMode, DISPID_FTP_DEBUGMODE, VT_I2, HRESULT(SHORT* pVal))                                     \
    X(PUT, DebugMode, DISPID_FTP_DEBUGMODE, VT_I2, HRESULT(SHORT newVal))                                    \
    X(GET, DstFilename, DISPID_FTP_DSTFILENAME, VT_BSTR, HRESULT(QString* pVal))                             \
    X(PUT, DstFilename, DISPID_FTP_DSTFILENAME, VT_BSTR, HRESULT(const QString& newVal))                     \
    X(GET, LastError, DISPID_FTP_LASTERROR, VT_I2, HRESULT(SHORT* pVal))                                     \
    X(GET, Pattern, DISPID_FTP_PATTERN, VT_BSTR, HRESULT(QString* pVal))                                     \
    X(PUT, Pattern, DISPID_FTP_PATTERN, VT_BSTR, HRESULT(const QString& newVal))                             \
    X(GET, SrcFilename, DISPID_FTP_SRCFILENAME, VT_BSTR, HRESULT(QString* pVal))                             \
    X(PUT, SrcFilename, DISPID_FTP_SRCFILENAME, VT_BSTR, HRESULT(const QString& newVal))                     \
    /* An enumType value. */                                                                                 \
    X(GET, Type, DISPID_FTP_TYPE, VT_I4, HRESULT(LONG* pVal))                                                \
    X(PUT, Type, DISPID_FTP_TYPE, VT_I4, HRESULT(LONG newVal))                                               \
    X(GET, ReadData, DISPID_FTP_READDATA, VT_BSTR, HRESULT(QString* pVal))                                   \
    X(GET, Timeout, DISPID_FTP_TIMEOUT, VT_I4, HRESULT(LONG* pVal))                                          \
    X(PUT, Timeout, DISPID_FTP_TIMEOUT, VT_I4, HRESULT(LONG newVal))                                         \
    /* A StatesEnum value. */                                                                                \
    X(GET, State, DISPID_FTP_STATE, VT_I4, HRESULT(LONG* pVal))                                              \
    X(GET, Port, DISPID_FTP_PORT, VT_I2, HRESULT(SHORT* pVal))                                               \
    X(PUT, Port, DISPID_FTP_PORT, VT_I2, HRESULT(SHORT newVal))                                              \
    X(GET, QuoteCmd, DISPID_FTP_QUOTECMD, VT_BSTR, HRESULT(QString* pVal))                                   \
    X(PUT, QuoteCmd, DISPID_FTP_QUOTECMD, VT_BSTR, HRESULT(const QString& newVal))                           \
    X(GET, DisablePasv, DISPID_FTP_DISABLEPASV, VT_BOOL, HRESULT(VARIANT_BOOL* pVal))                        \
    X(PUT, DisablePasv, DISPID_FTP_DISABLEPASV, VT_BOOL, HRESULT(VARIANT_BOOL newVal))                       \
    X(GET, Version, DISPID_FTP_VERSION, VT_BSTR, HRESULT(QString* pVal))                                     \
    X(GET, DirItems, DISPID_FTP_DIRITEMS, VT_I4, HRESULT(LONG* pVal))                                        \
    X(GET, DirItem, DISPID_FTP_DIRITEM, VT_BSTR, HRESULT(LONG Index, QString* pVal), VT_I4)                  \
    /* NumberOfBytes: a VT_I2 or VT_I4 value, else AllocBytes. */                                            \
    X(METHOD_WITH, Allocate, DISPID_FTP_ALLOCATE, VT_EMPTY, HRESULT(const Variant* NumberOfBytes),           \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD_WITH, Append, DISPID_FTP_APPEND, VT_EMPTY,                                                      \
      HRESULT(const Variant* SrcFilename, const Variant* DstFilename), vyk_ftp_detail::VariantPointers,      \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))                              \
    X(METHOD_WITH, ChangeDir, DISPID_FTP_CHANGEDIR, VT_EMPTY, HRESULT(const Variant* Directory),             \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD_WITH, Connect, DISPID_FTP_CONNECT, VT_EMPTY,                                                    \
      HRESULT(const Variant* LogonName, const Variant* LogonPassword, const Variant* Account),               \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT),                                  \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))                              \
    X(METHOD_WITH, CreateDir, DISPID_FTP_CREATEDIR, VT_EMPTY, HRESULT(const Variant* Directory),             \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD_WITH, Delete, DISPID_FTP_DELETE, VT_EMPTY, HRESULT(const Variant* DstFilename),                 \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD_WITH, DeleteDir, DISPID_FTP_DELETEDIR, VT_EMPTY, HRESULT(const Variant* Directory),             \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD, Disconnect, DISPID_FTP_DISCONNECT, VT_EMPTY, HRESULT())                                        \
    X(METHOD, GetCurrentDir, DISPID_FTP_GETCURRENTDIR, VT_EMPTY, HRESULT())                                  \
    X(METHOD_WITH, GetDirList, DISPID_FTP_GETDIRLIST, VT_EMPTY, HRESULT(const Variant* Pattern),             \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    /* SrcFilename remote, DstFilename local. */                                                             \
    X(METHOD_WITH, GetFile, DISPID_FTP_GETFILE, VT_EMPTY,                                                    \
      HRESULT(const Variant* SrcFilename, const Variant* DstFilename), vyk_ftp_detail::VariantPointers,      \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))                              \
    X(METHOD_WITH, GetFilenameList, DISPID_FTP_GETFILENAMELIST, VT_EMPTY, HRESULT(const Variant* Pattern),   \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD, ParentDir, DISPID_FTP_PARENTDIR, VT_EMPTY, HRESULT())                                          \
    /* SrcFilename local, DstFilename remote. */                                                             \
    X(METHOD_WITH, PutFile, DISPID_FTP_PUTFILE, VT_EMPTY,                                                    \
      HRESULT(const Variant* SrcFilename, const Variant* DstFilename), vyk_ftp_detail::VariantPointers,      \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))                              \
    X(METHOD_WITH, PutUniqueFile, DISPID_FTP_PUTUNIQUEFILE, VT_EMPTY, HRESULT(const Variant* SrcFilename),   \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD_WITH, Rename, DISPID_FTP_RENAME, VT_EMPTY,                                                      \
      HRESULT(const Variant* SrcFilename, const Variant* DstFilename), vyk_ftp_detail::VariantPointers,      \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))                              \
    X(METHOD_WITH, Reinitialize, DISPID_FTP_REINITIALIZE, VT_EMPTY,                                          \
      HRESULT(const Variant* LogonName, const Variant* LogonPassword, const Variant* Account),               \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT),                                  \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))                              \
    X(METHOD, Abort, DISPID_FTP_ABORT, VT_EMPTY, HRESULT())                                                  \
    /* Type by value: VT_I2 0 or 1, another VT_I2 fails with error 380, any other type sends Type. */        \
    X(METHOD, SendType, DISPID_FTP_SENDTYPE, VT_EMPTY, HRESULT(const Variant& Type), VT_VARIANT)             \
    X(METHOD_WITH, Quote, DISPID_FTP_QUOTE, VT_EMPTY, HRESULT(const Variant* Command),                       \
      vyk_ftp_detail::VariantPointers, platform::optionalParam(VT_VARIANT))                                  \
    X(METHOD, About, DISPID_FTP_ABOUT, VT_EMPTY, HRESULT())                                                  \
    /* A MethodsEnum value. */                                                                               \
    X(GET, LastMethod, DISPID_FTP_LASTMETHOD, VT_I4, HRESULT(LONG* pVal))                                    \
    X(GET, LastErrorString, DISPID_FTP_LASTERRORSTRING, VT_BSTR, HRESULT(QString* pVal))                     \
    X(GET, StateString, DISPID_FTP_STATESTRING, VT_BSTR, HRESULT(QString* pVal))                             \
    X(GET, LibraryName, DISPID_FTP_LIBRARYNAME, VT_BSTR, HRESULT(QString* pVal))                             \
    X(PUT, LibraryName, DISPID_FTP_LIBRARYNAME, VT_BSTR, HRESULT(const QString& newVal))                     \
    /* A BlockingModesEnum value. */                                                                         \
    X(GET, BlockingMode, DISPID_FTP_BLOCKINGMODE, VT_I4, HRESULT(LONG* pVal))                                \
    X(PUT, BlockingMode, DISPID_FTP_BLOCKINGMODE, VT_I4, HRESULT(LONG newVal))                               \
    /* VARIANT_TRUE with S_OK when connected; 0 with S_FALSE when not. */                                    \
    X(GET, Connected, DISPID_FTP_CONNECTED, VT_BOOL, HRESULT(VARIANT_BOOL* pVal))                            \
    /* 1 (not VARIANT_TRUE) when the server accepted the logon's REST probe, else 0. */                      \
    X(METHOD, IsResumeSupported, DISPID_FTP_ISRESUMESUPPORTED, VT_BOOL, HRESULT(VARIANT_BOOL* pVal))         \
    X(METHOD_WITH, ResumeGetFile, DISPID_FTP_RESUMEGETFILE, VT_EMPTY,                                        \
      HRESULT(const Variant* SrcFilename, const Variant* DstFilename), vyk_ftp_detail::VariantPointers,      \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))                              \
    X(METHOD_WITH, ResumePutFile, DISPID_FTP_RESUMEPUTFILE, VT_EMPTY,                                        \
      HRESULT(const Variant* SrcFilename, const Variant* DstFilename), vyk_ftp_detail::VariantPointers,      \
      platform::optionalParam(VT_VARIANT), platform::optionalParam(VT_VARIANT))
// IFTP extends IFTPSite, declared in vyk_ftp_sites.h, so one IFTP pointer reaches both the site
// members and the protocol members listed above.
struct IFTP : IFTPSite {
    VYK_DECLARE_IID("3AB77F69-C091-11D2-A40B-00104B116793")
    using BaseInterface = IFTPSite;
    VYK_FACE(IFTP)
};

// The wrappers the suite's clients use: they switch the object to asynchronous operation, wait for the end
// of short operations and start transfers without waiting. Slots 7 to 16 are the IFTPSite members.
//
// Other apartments: the FTP object is apartment-threaded, so a thread outside any STA that creates it gets a
// proxy to the host apartment, and a proxy serves only IDispatch. Such a thread calls the vtable members by
// running them in the object's apartment: Apartment::runOn(platform::apartmentOf(p), ...) with the object's
// own interface queried there. A sink made in the multithreaded apartment is called on the object's thread.
#define VYK_MEMBERS_IFTPHighLevel(X)                                                                         \
    X(METHOD, IsConnected, DISPID_FTPHIGHLEVEL_ISCONNECTED, VT_BOOL, HRESULT(VARIANT_BOOL* pVal))            \
    /* 1 (not VARIANT_TRUE) while an operation runs. */                                                      \
    X(METHOD, IsFtpBusy, DISPID_FTPHIGHLEVEL_ISFTPBUSY, VT_BOOL, HRESULT(VARIANT_BOOL* pVal))                \
    X(METHOD, IsResumeSupported, DISPID_FTPHIGHLEVEL_ISRESUMESUPPORTED, VT_BOOL,                             \
      HRESULT(VARIANT_BOOL* pVal))                                                                           \
    X(METHOD, FtpConnect, DISPID_FTPHIGHLEVEL_FTPCONNECT, VT_EMPTY, HRESULT())                               \
    X(METHOD, FtpDisconnect, DISPID_FTPHIGHLEVEL_FTPDISCONNECT, VT_EMPTY, HRESULT())                         \
    X(METHOD, FtpAbort, DISPID_FTPHIGHLEVEL_FTPABORT, VT_EMPTY, HRESULT())                                   \
    X(METHOD, GetDirectoryListing, DISPID_FTPHIGHLEVEL_GETDIRECTORYLISTING, VT_EMPTY,                        \
      HRESULT(const QString& Pattern), VT_BSTR)                                                              \
    X(METHOD, FetchFile, DISPID_FTPHIGHLEVEL_FETCHFILE, VT_EMPTY,                                            \
      HRESULT(const QString& FtpFile, const QString& DestinationFile), VT_BSTR, VT_BSTR)                     \
    X(METHOD, ResumeFetchFile, DISPID_FTPHIGHLEVEL_RESUMEFETCHFILE, VT_EMPTY,                                \
      HRESULT(const QString& SourceFile, const QString& DestinationFile), VT_BSTR, VT_BSTR)                  \
    X(METHOD, PutFile, DISPID_FTPHIGHLEVEL_PUTFILE, VT_EMPTY,                                                \
      HRESULT(const QString& SourceFile, const QString& FtpDestinationFile), VT_BSTR, VT_BSTR)               \
    X(METHOD, ResumePutFile, DISPID_FTPHIGHLEVEL_RESUMEPUTFILE, VT_EMPTY,                                    \
      HRESULT(const QString& SourceFile, const QString& FtpDestinationFile), VT_BSTR, VT_BSTR)               \
    /* Downloads [ByteStart, nByteStop) (0: to the end) into the same range of the local file. */            \
    X(METHOD, FetchFileSegment, DISPID_FTPHIGHLEVEL_FETCHFILESEGMENT, VT_EMPTY,                              \
      HRESULT(LONG ByteStart, LONG nByteStop, const QString& SourceFile, const QString& DestinationFile),    \
      VT_I4, VT_I4, VT_BSTR, VT_BSTR)                                                                        \
    X(GET, DirItems, DISPID_FTPHIGHLEVEL_DIRITEMS, VT_I4, HRESULT(LONG* pVal))                               \
    X(GET, DirItem, DISPID_FTPHIGHLEVEL_DIRITEM, VT_BSTR, HRESULT(LONG Index, QString* pVal), VT_I4)         \
    X(METHOD, CreateDirectory, DISPID_FTPHIGHLEVEL_CREATEDIRECTORY, VT_EMPTY,                                \
      HRESULT(const QString& Directory), VT_BSTR)                                                            \
    X(METHOD, Delete, DISPID_FTPHIGHLEVEL_DELETE, VT_EMPTY, HRESULT(const QString& Filename), VT_BSTR)       \
    X(METHOD, DeleteDirectory, DISPID_FTPHIGHLEVEL_DELETEDIRECTORY, VT_EMPTY,                                \
      HRESULT(const QString& Directory), VT_BSTR)                                                            \
    X(METHOD, ChangeDirectory, DISPID_FTPHIGHLEVEL_CHANGEDIRECTORY, VT_EMPTY,                                \
      HRESULT(const QString& Directory), VT_BSTR)                                                            \
    X(METHOD, GetFileSize, DISPID_FTPHIGHLEVEL_GETFILESIZE, VT_I4,                                           \
      HRESULT(const QString& File, LONG* pnSize), VT_BSTR)
// IFTPHighLevel also extends IFTPSite, not IFTP. It shares IFTP's dispids for corresponding
// members, but its vtable after the site slots is its own list, so a pointer to one interface
// cannot be used as the other.
struct IFTPHighLevel : IFTPSite {
    VYK_DECLARE_IID("C827C3AD-EE27-11D2-A426-00104B116793")
    using BaseInterface = IFTPSite;
    VYK_FACE(IFTPHighLevel)
};

// An upload fed from memory buffers (a two-slot queue). Slots 7 to 11.
#define VYK_MEMBERS_IFTPAdvanced(X)                                                                          \
    X(METHOD, CreateFile, DISPID_FTPADVANCED_CREATEFILE, VT_EMPTY, HRESULT(const QString& strFile), VT_BSTR) \
    X(METHOD_WITH, SendData, DISPID_FTPADVANCED_SENDDATA, VT_EMPTY,                                          \
      HRESULT(ULONG dwBytes, const BYTE* pData, VARIANT_BOOL bLastPacket), vyk_ftp_detail::DataArguments,    \
      VT_UI4, VT_VARIANT, VT_BOOL)                                                                           \
    X(METHOD, SendVariant, DISPID_FTPADVANCED_SENDVARIANT, VT_EMPTY,                                         \
      HRESULT(const Variant& var, VARIANT_BOOL bLastPacket), VT_VARIANT, VT_BOOL)                            \
    X(METHOD, CloseFile, DISPID_FTPADVANCED_CLOSEFILE, VT_EMPTY, HRESULT())                                  \
    X(METHOD, GetNumberOfBuffersAvailable, DISPID_FTPADVANCED_GETNUMBEROFBUFFERSAVAILABLE, VT_I4,            \
      HRESULT(LONG* nBuffers))
// Derives directly from IDispatch. SendData is bound through DataArguments, so it accepts either a
// byte pointer or a byte array, while SendVariant receives its data as a whole VT_VARIANT.
struct IFTPAdvanced : IDispatch {
    VYK_DECLARE_IID("CFBD34AC-CD23-11D2-A410-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IFTPAdvanced)
};

// A dial-up connection the logon brings up (an object from outside the suite). Slots 7 to 9.
#define VYK_MEMBERS_IVYKDialUp(X)                                                                            \
    X(METHOD, Connect, DISPID_VYKDIALUP_CONNECT, VT_EMPTY, HRESULT())                                        \
    X(METHOD, HangUp, DISPID_VYKDIALUP_HANGUP, VT_EMPTY, HRESULT())                                          \
    X(METHOD, IsConnected, DISPID_VYKDIALUP_ISCONNECTED, VT_I4, HRESULT(LONG* pVal))
// The FTP object calls through this interface; its three members have no arguments apart from the
// IsConnected output.
struct IVYKDialUp : IDispatch {
    VYK_DECLARE_IID("FA05EEEB-CAC9-11D2-A40E-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKDialUp)
};

// Sets the FTP object's dial-up connector. Slots 7 and 8.
#define VYK_MEMBERS_IVYKSetDialUp(X)                                                                         \
    X(GET, DialUpConnector, DISPID_VYKSETDIALUP_DIALUPCONNECTOR, VT_UNKNOWN, HRESULT(IUnknown** pVal))       \
    X(PUT, DialUpConnector, DISPID_VYKSETDIALUP_DIALUPCONNECTOR, VT_UNKNOWN, HRESULT(IUnknown* newVal))
// Absent from FTPCoclassInterfaces, so the name search for late-bound calls never looks in this
// table. The connector is passed as an IUnknown in both directions.
struct IVYKSetDialUp : IDispatch {
    VYK_DECLARE_IID("FA05EEEA-CAC9-11D2-A40E-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKSetDialUp)
};

// The conventional IID_ spellings, each the iid constant of its interface struct.
inline constexpr IID IID_IFTP = IFTP::iid;
inline constexpr IID IID_IFTPHighLevel = IFTPHighLevel::iid;
inline constexpr IID IID_IFTPAdvanced = IFTPAdvanced::iid;
inline constexpr IID IID_IVYKDialUp = IVYKDialUp::iid;
inline constexpr IID IID_IVYKSetDialUp = IVYKSetDialUp::iid;

// ---- member tables, for the class that implements an interface (for the interface itself they describe it
// and call through its vtable)

template <class Owner> const platform::DispatchTable& FTPDispatchTable()
{
    // Each table comes from faceTable over the interface's member list. With an implementing class
    // as Owner, the table's entries call that class's methods.
    return platform::faceTable<IFTP, Owner>();
}
template <class Owner> const platform::DispatchTable& FTPHighLevelDispatchTable()
{
    return platform::faceTable<IFTPHighLevel, Owner>();
}
template <class Owner> const platform::DispatchTable& FTPAdvancedDispatchTable()
{
    return platform::faceTable<IFTPAdvanced, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKDialUpDispatchTable()
{
    return platform::faceTable<IVYKDialUp, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKSetDialUpDispatchTable()
{
    return platform::faceTable<IVYKSetDialUp, Owner>();
}

// ---- the coclasses' interface lists, in type-library order (the order late-bound names are searched)

// FTP: IFTP, _DFTPEvents (the event source), IFTPPatterns, IFTPSite, IFTPUser, IFTPHighLevel, IFTPAdvanced.
// IVYKSetDialUp is not listed.
inline std::span<const FTPCoclassInterface> FTPCoclassInterfaces()
{
    // A function-local static, so it is built on the first call and lives for the rest of the
    // program, which keeps the returned span valid. Each entry pairs an IID with its table
    // function, instantiated with the interface itself (FTPEventHandlers for the events) as Owner.
    // Because names are searched in this order, a name declared by both IFTP and IFTPHighLevel,
    // such as DirItems or IsResumeSupported, is found in IFTP's table first; both give the same
    // dispid.
    static const FTPCoclassInterface list[] = {
        {IID_IFTP, &FTPDispatchTable<IFTP>},
        {DIID__DFTPEvents, &DFTPEventsDispatchTable<FTPEventHandlers>},
        {IID_IFTPPatterns, &FTPPatternsDispatchTable<IFTPPatterns>},
        {IID_IFTPSite, &FTPSiteDispatchTable<IFTPSite>},
        {IID_IFTPUser, &FTPUserDispatchTable<IFTPUser>},
        {IID_IFTPHighLevel, &FTPHighLevelDispatchTable<IFTPHighLevel>},
        {IID_IFTPAdvanced, &FTPAdvancedDispatchTable<IFTPAdvanced>},
    };
    // The array converts to a span over its seven entries.
    return list;
}
