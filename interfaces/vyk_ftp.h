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
#include "platform/com/dispatch.h"

#include <span>

// ---- the FTP object

// The protocol client. Slots 7 to 16 are the IFTPSite members, then these in order.
struct IFTP : IFTPSite {
    VYK_DECLARE_IID("3AB77F69-C091-11D2-A40B-00104B116793")
    using BaseInterface = IFTPSite;

    virtual HRESULT get_AllocBytes(LONG* pVal) = 0;
    virtual HRESULT put_AllocBytes(LONG newVal) = 0;
    virtual HRESULT get_Blocking(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_Blocking(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_DebugMode(SHORT* pVal) = 0;
    virtual HRESULT put_DebugMode(SHORT newVal) = 0;
    virtual HRESULT get_DstFilename(QString* pVal) = 0;
    virtual HRESULT put_DstFilename(const QString& newVal) = 0;
    virtual HRESULT get_LastError(SHORT* pVal) = 0;
    virtual HRESULT get_Pattern(QString* pVal) = 0;
    virtual HRESULT put_Pattern(const QString& newVal) = 0;
    virtual HRESULT get_SrcFilename(QString* pVal) = 0;
    virtual HRESULT put_SrcFilename(const QString& newVal) = 0;
    // An enumType value.
    virtual HRESULT get_Type(LONG* pVal) = 0;
    virtual HRESULT put_Type(LONG newVal) = 0;
    virtual HRESULT get_ReadData(QString* pVal) = 0;
    virtual HRESULT get_Timeout(LONG* pVal) = 0;
    virtual HRESULT put_Timeout(LONG newVal) = 0;
    // A StatesEnum value.
    virtual HRESULT get_State(LONG* pVal) = 0;
    virtual HRESULT get_Port(SHORT* pVal) = 0;
    virtual HRESULT put_Port(SHORT newVal) = 0;
    virtual HRESULT get_QuoteCmd(QString* pVal) = 0;
    virtual HRESULT put_QuoteCmd(const QString& newVal) = 0;
    virtual HRESULT get_DisablePasv(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_DisablePasv(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_Version(QString* pVal) = 0;
    virtual HRESULT get_DirItems(LONG* pVal) = 0;
    virtual HRESULT get_DirItem(LONG Index, QString* pVal) = 0;
    // NumberOfBytes: a VT_I2 or VT_I4 value, else AllocBytes.
    virtual HRESULT Allocate(const Variant* NumberOfBytes) = 0;
    virtual HRESULT Append(const Variant* SrcFilename, const Variant* DstFilename) = 0;
    virtual HRESULT ChangeDir(const Variant* Directory) = 0;
    virtual HRESULT Connect(const Variant* LogonName, const Variant* LogonPassword,
                            const Variant* Account) = 0;
    virtual HRESULT CreateDir(const Variant* Directory) = 0;
    virtual HRESULT Delete(const Variant* DstFilename) = 0;
    virtual HRESULT DeleteDir(const Variant* Directory) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT GetCurrentDir() = 0;
    virtual HRESULT GetDirList(const Variant* Pattern) = 0;
    // SrcFilename remote, DstFilename local.
    virtual HRESULT GetFile(const Variant* SrcFilename, const Variant* DstFilename) = 0;
    virtual HRESULT GetFilenameList(const Variant* Pattern) = 0;
    virtual HRESULT ParentDir() = 0;
    // SrcFilename local, DstFilename remote.
    virtual HRESULT PutFile(const Variant* SrcFilename, const Variant* DstFilename) = 0;
    virtual HRESULT PutUniqueFile(const Variant* SrcFilename) = 0;
    virtual HRESULT Rename(const Variant* SrcFilename, const Variant* DstFilename) = 0;
    virtual HRESULT Reinitialize(const Variant* LogonName, const Variant* LogonPassword,
                                 const Variant* Account) = 0;
    virtual HRESULT Abort() = 0;
    // Type by value: VT_I2 0 or 1, another VT_I2 fails with error 380, any other type sends Type.
    virtual HRESULT SendType(const Variant& Type) = 0;
    virtual HRESULT Quote(const Variant* Command) = 0;
    virtual HRESULT About() = 0;
    // A MethodsEnum value.
    virtual HRESULT get_LastMethod(LONG* pVal) = 0;
    virtual HRESULT get_LastErrorString(QString* pVal) = 0;
    virtual HRESULT get_StateString(QString* pVal) = 0;
    virtual HRESULT get_LibraryName(QString* pVal) = 0;
    virtual HRESULT put_LibraryName(const QString& newVal) = 0;
    // A BlockingModesEnum value.
    virtual HRESULT get_BlockingMode(LONG* pVal) = 0;
    virtual HRESULT put_BlockingMode(LONG newVal) = 0;
    // VARIANT_TRUE with S_OK when connected; 0 with S_FALSE when not.
    virtual HRESULT get_Connected(VARIANT_BOOL* pVal) = 0;
    // 1 (not VARIANT_TRUE) when the server accepted the logon's REST probe, else 0.
    virtual HRESULT IsResumeSupported(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT ResumeGetFile(const Variant* SrcFilename, const Variant* DstFilename) = 0;
    virtual HRESULT ResumePutFile(const Variant* SrcFilename, const Variant* DstFilename) = 0;
};

// The wrappers the suite's clients use: they switch the object to asynchronous operation, wait for the end
// of short operations and start transfers without waiting. Slots 7 to 16 are the IFTPSite members.
//
// Other apartments: the FTP object is apartment-threaded, so a thread outside any STA that creates it gets a
// proxy to the host apartment, and a proxy serves only IDispatch. Such a thread calls the vtable members by
// running them in the object's apartment: Apartment::runOn(platform::apartmentOf(p), ...) with the object's
// own interface queried there. A sink made in the multithreaded apartment is called on the object's thread.
struct IFTPHighLevel : IFTPSite {
    VYK_DECLARE_IID("C827C3AD-EE27-11D2-A426-00104B116793")
    using BaseInterface = IFTPSite;

    virtual HRESULT IsConnected(VARIANT_BOOL* pVal) = 0;
    // 1 (not VARIANT_TRUE) while an operation runs.
    virtual HRESULT IsFtpBusy(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT IsResumeSupported(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT FtpConnect() = 0;
    virtual HRESULT FtpDisconnect() = 0;
    virtual HRESULT FtpAbort() = 0;
    virtual HRESULT GetDirectoryListing(const QString& Pattern) = 0;
    virtual HRESULT FetchFile(const QString& FtpFile, const QString& DestinationFile) = 0;
    virtual HRESULT ResumeFetchFile(const QString& SourceFile, const QString& DestinationFile) = 0;
    virtual HRESULT PutFile(const QString& SourceFile, const QString& FtpDestinationFile) = 0;
    virtual HRESULT ResumePutFile(const QString& SourceFile, const QString& FtpDestinationFile) = 0;
    // Downloads [ByteStart, nByteStop) (0: to the end) into the same range of the local file.
    virtual HRESULT FetchFileSegment(LONG ByteStart, LONG nByteStop, const QString& SourceFile,
                                     const QString& DestinationFile) = 0;
    virtual HRESULT get_DirItems(LONG* pVal) = 0;
    virtual HRESULT get_DirItem(LONG Index, QString* pVal) = 0;
    virtual HRESULT CreateDirectory(const QString& Directory) = 0;
    virtual HRESULT Delete(const QString& Filename) = 0;
    virtual HRESULT DeleteDirectory(const QString& Directory) = 0;
    virtual HRESULT ChangeDirectory(const QString& Directory) = 0;
    virtual HRESULT GetFileSize(const QString& File, LONG* pnSize) = 0;
};

// An upload fed from memory buffers (a two-slot queue). Slots 7 to 11.
struct IFTPAdvanced : IDispatch {
    VYK_DECLARE_IID("CFBD34AC-CD23-11D2-A410-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT CreateFile(const QString& strFile) = 0;
    virtual HRESULT SendData(ULONG dwBytes, const BYTE* pData, VARIANT_BOOL bLastPacket) = 0;
    virtual HRESULT SendVariant(const Variant& var, VARIANT_BOOL bLastPacket) = 0;
    virtual HRESULT CloseFile() = 0;
    virtual HRESULT GetNumberOfBuffersAvailable(LONG* nBuffers) = 0;
};

// A dial-up connection the logon brings up (an object from outside the suite). Slots 7 to 9.
struct IVYKDialUp : IDispatch {
    VYK_DECLARE_IID("FA05EEEB-CAC9-11D2-A40E-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT Connect() = 0;
    virtual HRESULT HangUp() = 0;
    virtual HRESULT IsConnected(LONG* pVal) = 0;
};

// Sets the FTP object's dial-up connector. Slots 7 and 8.
struct IVYKSetDialUp : IDispatch {
    VYK_DECLARE_IID("FA05EEEA-CAC9-11D2-A40E-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get_DialUpConnector(IUnknown** pVal) = 0;
    virtual HRESULT put_DialUpConnector(IUnknown* newVal) = 0;
};

inline constexpr IID IID_IFTP = IFTP::iid;
inline constexpr IID IID_IFTPHighLevel = IFTPHighLevel::iid;
inline constexpr IID IID_IFTPAdvanced = IFTPAdvanced::iid;
inline constexpr IID IID_IVYKDialUp = IVYKDialUp::iid;
inline constexpr IID IID_IVYKSetDialUp = IVYKSetDialUp::iid;

// ---- dispids

inline constexpr DISPID DISPID_FTP_ALLOCBYTES = 2;
inline constexpr DISPID DISPID_FTP_BLOCKING = 3;
inline constexpr DISPID DISPID_FTP_DEBUGMODE = 4;
inline constexpr DISPID DISPID_FTP_DSTFILENAME = 6;
inline constexpr DISPID DISPID_FTP_LASTERROR = 8;
inline constexpr DISPID DISPID_FTP_PATTERN = 10;
inline constexpr DISPID DISPID_FTP_SRCFILENAME = 11;
inline constexpr DISPID DISPID_FTP_TYPE = 12;
inline constexpr DISPID DISPID_FTP_READDATA = 14;
inline constexpr DISPID DISPID_FTP_TIMEOUT = 16;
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
inline constexpr DISPID DISPID_FTP_DIRITEMS = 43;
inline constexpr DISPID DISPID_FTP_DIRITEM = 44;
inline constexpr DISPID DISPID_FTP_CONNECTED = 45;
inline constexpr DISPID DISPID_FTP_LASTMETHOD = 47;
inline constexpr DISPID DISPID_FTP_LASTERRORSTRING = 48;
inline constexpr DISPID DISPID_FTP_STATESTRING = 49;
inline constexpr DISPID DISPID_FTP_LIBRARYNAME = 50;
inline constexpr DISPID DISPID_FTP_BLOCKINGMODE = 51;
inline constexpr DISPID DISPID_FTP_ISRESUMESUPPORTED = 52;
inline constexpr DISPID DISPID_FTP_RESUMEGETFILE = 53;
inline constexpr DISPID DISPID_FTP_RESUMEPUTFILE = 54;
inline constexpr DISPID DISPID_FTP_ABOUT = -552;

// IFTPHighLevel shares the dispids of the corresponding IFTP members.
inline constexpr DISPID DISPID_FTPHIGHLEVEL_ISCONNECTED = DISPID_FTP_CONNECTED;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_ISFTPBUSY = 17;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_ISRESUMESUPPORTED = DISPID_FTP_ISRESUMESUPPORTED;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FTPCONNECT = DISPID_FTP_CONNECT;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FTPDISCONNECT = DISPID_FTP_DISCONNECT;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FTPABORT = DISPID_FTP_ABORT;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_GETDIRECTORYLISTING = DISPID_FTP_GETDIRLIST;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FETCHFILE = DISPID_FTP_GETFILE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_RESUMEFETCHFILE = DISPID_FTP_RESUMEGETFILE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_PUTFILE = DISPID_FTP_PUTFILE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_RESUMEPUTFILE = DISPID_FTP_RESUMEPUTFILE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_FETCHFILESEGMENT = 55;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DIRITEMS = DISPID_FTP_DIRITEMS;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DIRITEM = DISPID_FTP_DIRITEM;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_CREATEDIRECTORY = DISPID_FTP_CREATEDIR;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DELETE = DISPID_FTP_DELETE;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_DELETEDIRECTORY = DISPID_FTP_DELETEDIR;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_CHANGEDIRECTORY = DISPID_FTP_CHANGEDIR;
inline constexpr DISPID DISPID_FTPHIGHLEVEL_GETFILESIZE = 56;

inline constexpr DISPID DISPID_FTPADVANCED_CREATEFILE = 1;
inline constexpr DISPID DISPID_FTPADVANCED_SENDDATA = 2;
inline constexpr DISPID DISPID_FTPADVANCED_SENDVARIANT = 3;
inline constexpr DISPID DISPID_FTPADVANCED_CLOSEFILE = 4;
inline constexpr DISPID DISPID_FTPADVANCED_GETNUMBEROFBUFFERSAVAILABLE = 5;

inline constexpr DISPID DISPID_VYKDIALUP_CONNECT = 1;
inline constexpr DISPID DISPID_VYKDIALUP_HANGUP = 2;
inline constexpr DISPID DISPID_VYKDIALUP_ISCONNECTED = 3;
inline constexpr DISPID DISPID_VYKSETDIALUP_DIALUPCONNECTOR = 0x60020000;

// ---- member tables, for an implementation class Impl (the `self` its Invoke passes). Instantiated for the
// interface itself they describe it (names, dispids, parameters) and call through its vtable.

namespace vyk_ftp_detail {

// A thunk for a member whose arguments are all VARIANT* (the defaultable arguments of IFTP): each argument
// is passed as a pointer to its Variant (a missing optional one as the missing marker, which takes the
// default).
template <class Impl, std::size_t N, auto Method> platform::DispatchThunk variantArgs()
{
    return [](void* self, Variant* args, UINT count, Variant*) -> HRESULT {
        if (count < N) return DISP_E_BADPARAMCOUNT;
        Impl& object = *static_cast<Impl*>(self);
        return [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            return (object.*Method)(static_cast<const Variant*>(&args[I])...);
        }
        (std::make_index_sequence<N>());
    };
}

template <class Impl, std::size_t N, auto Method>
platform::DispatchMember variantMethod(const char* name, DISPID dispid)
{
    std::vector<platform::DispatchParam> params(N, platform::DispatchParam{VT_VARIANT, true});
    return {QString::fromUtf8(name), dispid,   platform::MemberKind::Method,
            std::move(params),       VT_EMPTY, variantArgs<Impl, N, Method>()};
}

} // namespace vyk_ftp_detail

// The member table of IFTP (the IFTPSite members first). Impl's members that IFTPHighLevel or IFTPPatterns
// also name (Pattern, Delete, PutFile, ResumePutFile) may be overloaded.
template <class Impl> const platform::DispatchTable& FTPDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using platform::dispatchPut;
    using vyk_ftp_detail::variantMethod;
    using GetString = HRESULT (Impl::*)(QString*);
    using PutString = HRESULT (Impl::*)(const QString&);
    using OneVariant = HRESULT (Impl::*)(const Variant*);
    using TwoVariants = HRESULT (Impl::*)(const Variant*, const Variant*);
    using ThreeVariants = HRESULT (Impl::*)(const Variant*, const Variant*, const Variant*);
    static const platform::DispatchTable table = vyk_ftp_detail::siteTable<Impl>(
        dispatchGet<&Impl::get_AllocBytes>("AllocBytes", DISPID_FTP_ALLOCBYTES, VT_I4),
        dispatchPut<&Impl::put_AllocBytes>("AllocBytes", DISPID_FTP_ALLOCBYTES, VT_I4),
        dispatchGet<&Impl::get_Blocking>("Blocking", DISPID_FTP_BLOCKING, VT_BOOL),
        dispatchPut<&Impl::put_Blocking>("Blocking", DISPID_FTP_BLOCKING, VT_BOOL),
        dispatchGet<&Impl::get_DebugMode>("DebugMode", DISPID_FTP_DEBUGMODE, VT_I2),
        dispatchPut<&Impl::put_DebugMode>("DebugMode", DISPID_FTP_DEBUGMODE, VT_I2),
        dispatchGet<&Impl::get_DstFilename>("DstFilename", DISPID_FTP_DSTFILENAME, VT_BSTR),
        dispatchPut<&Impl::put_DstFilename>("DstFilename", DISPID_FTP_DSTFILENAME, VT_BSTR),
        dispatchGet<&Impl::get_LastError>("LastError", DISPID_FTP_LASTERROR, VT_I2),
        dispatchGet<static_cast<GetString>(&Impl::get_Pattern)>("Pattern", DISPID_FTP_PATTERN, VT_BSTR),
        dispatchPut<static_cast<PutString>(&Impl::put_Pattern)>("Pattern", DISPID_FTP_PATTERN, VT_BSTR),
        dispatchGet<&Impl::get_SrcFilename>("SrcFilename", DISPID_FTP_SRCFILENAME, VT_BSTR),
        dispatchPut<&Impl::put_SrcFilename>("SrcFilename", DISPID_FTP_SRCFILENAME, VT_BSTR),
        dispatchGet<&Impl::get_Type>("Type", DISPID_FTP_TYPE, VT_I4),
        dispatchPut<&Impl::put_Type>("Type", DISPID_FTP_TYPE, VT_I4),
        dispatchGet<&Impl::get_ReadData>("ReadData", DISPID_FTP_READDATA, VT_BSTR),
        dispatchGet<&Impl::get_Timeout>("Timeout", DISPID_FTP_TIMEOUT, VT_I4),
        dispatchPut<&Impl::put_Timeout>("Timeout", DISPID_FTP_TIMEOUT, VT_I4),
        dispatchGet<&Impl::get_State>("State", DISPID_FTP_STATE, VT_I4),
        dispatchGet<&Impl::get_Port>("Port", DISPID_FTP_PORT, VT_I2),
        dispatchPut<&Impl::put_Port>("Port", DISPID_FTP_PORT, VT_I2),
        dispatchGet<&Impl::get_QuoteCmd>("QuoteCmd", DISPID_FTP_QUOTECMD, VT_BSTR),
        dispatchPut<&Impl::put_QuoteCmd>("QuoteCmd", DISPID_FTP_QUOTECMD, VT_BSTR),
        dispatchGet<&Impl::get_DisablePasv>("DisablePasv", DISPID_FTP_DISABLEPASV, VT_BOOL),
        dispatchPut<&Impl::put_DisablePasv>("DisablePasv", DISPID_FTP_DISABLEPASV, VT_BOOL),
        dispatchGet<&Impl::get_Version>("Version", DISPID_FTP_VERSION, VT_BSTR),
        dispatchGet<&Impl::get_DirItems>("DirItems", DISPID_FTP_DIRITEMS, VT_I4),
        dispatchGet<&Impl::get_DirItem>("DirItem", DISPID_FTP_DIRITEM, VT_BSTR, {DispatchParam{VT_I4}}),
        variantMethod<Impl, 1, &Impl::Allocate>("Allocate", DISPID_FTP_ALLOCATE),
        variantMethod<Impl, 2, &Impl::Append>("Append", DISPID_FTP_APPEND),
        variantMethod<Impl, 1, &Impl::ChangeDir>("ChangeDir", DISPID_FTP_CHANGEDIR),
        variantMethod<Impl, 3, &Impl::Connect>("Connect", DISPID_FTP_CONNECT),
        variantMethod<Impl, 1, &Impl::CreateDir>("CreateDir", DISPID_FTP_CREATEDIR),
        variantMethod<Impl, 1, static_cast<OneVariant>(&Impl::Delete)>("Delete", DISPID_FTP_DELETE),
        variantMethod<Impl, 1, &Impl::DeleteDir>("DeleteDir", DISPID_FTP_DELETEDIR),
        dispatchMethod<&Impl::Disconnect>("Disconnect", DISPID_FTP_DISCONNECT),
        dispatchMethod<&Impl::GetCurrentDir>("GetCurrentDir", DISPID_FTP_GETCURRENTDIR),
        variantMethod<Impl, 1, &Impl::GetDirList>("GetDirList", DISPID_FTP_GETDIRLIST),
        variantMethod<Impl, 2, &Impl::GetFile>("GetFile", DISPID_FTP_GETFILE),
        variantMethod<Impl, 1, &Impl::GetFilenameList>("GetFilenameList", DISPID_FTP_GETFILENAMELIST),
        dispatchMethod<&Impl::ParentDir>("ParentDir", DISPID_FTP_PARENTDIR),
        variantMethod<Impl, 2, static_cast<TwoVariants>(&Impl::PutFile)>("PutFile", DISPID_FTP_PUTFILE),
        variantMethod<Impl, 1, &Impl::PutUniqueFile>("PutUniqueFile", DISPID_FTP_PUTUNIQUEFILE),
        variantMethod<Impl, 2, &Impl::Rename>("Rename", DISPID_FTP_RENAME),
        variantMethod<Impl, 3, static_cast<ThreeVariants>(&Impl::Reinitialize)>("Reinitialize",
                                                                                DISPID_FTP_REINITIALIZE),
        dispatchMethod<&Impl::Abort>("Abort", DISPID_FTP_ABORT),
        dispatchMethod<&Impl::SendType>("SendType", DISPID_FTP_SENDTYPE, {DispatchParam{VT_VARIANT}}),
        variantMethod<Impl, 1, &Impl::Quote>("Quote", DISPID_FTP_QUOTE),
        dispatchMethod<&Impl::About>("About", DISPID_FTP_ABOUT),
        dispatchGet<&Impl::get_LastMethod>("LastMethod", DISPID_FTP_LASTMETHOD, VT_I4),
        dispatchGet<&Impl::get_LastErrorString>("LastErrorString", DISPID_FTP_LASTERRORSTRING, VT_BSTR),
        dispatchGet<&Impl::get_StateString>("StateString", DISPID_FTP_STATESTRING, VT_BSTR),
        dispatchGet<&Impl::get_LibraryName>("LibraryName", DISPID_FTP_LIBRARYNAME, VT_BSTR),
        dispatchPut<&Impl::put_LibraryName>("LibraryName", DISPID_FTP_LIBRARYNAME, VT_BSTR),
        dispatchGet<&Impl::get_BlockingMode>("BlockingMode", DISPID_FTP_BLOCKINGMODE, VT_I4),
        dispatchPut<&Impl::put_BlockingMode>("BlockingMode", DISPID_FTP_BLOCKINGMODE, VT_I4),
        dispatchGet<&Impl::get_Connected>("Connected", DISPID_FTP_CONNECTED, VT_BOOL),
        dispatchMethod<&Impl::IsResumeSupported>("IsResumeSupported", DISPID_FTP_ISRESUMESUPPORTED, {},
                                                 VT_BOOL),
        variantMethod<Impl, 2, &Impl::ResumeGetFile>("ResumeGetFile", DISPID_FTP_RESUMEGETFILE),
        variantMethod<Impl, 2, static_cast<TwoVariants>(&Impl::ResumePutFile)>("ResumePutFile",
                                                                               DISPID_FTP_RESUMEPUTFILE));
    return table;
}

// The member table of IFTPHighLevel (the IFTPSite members first). IsConnected, IsFtpBusy and
// IsResumeSupported give their flag as the result; GetFileSize its size.
template <class Impl> const platform::DispatchTable& FTPHighLevelDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using OneString = HRESULT (Impl::*)(const QString&);
    using TwoStrings = HRESULT (Impl::*)(const QString&, const QString&);
    static const platform::DispatchTable table = vyk_ftp_detail::siteTable<Impl>(
        dispatchMethod<&Impl::IsConnected>("IsConnected", DISPID_FTPHIGHLEVEL_ISCONNECTED, {}, VT_BOOL),
        dispatchMethod<&Impl::IsFtpBusy>("IsFtpBusy", DISPID_FTPHIGHLEVEL_ISFTPBUSY, {}, VT_BOOL),
        dispatchMethod<&Impl::IsResumeSupported>("IsResumeSupported", DISPID_FTPHIGHLEVEL_ISRESUMESUPPORTED,
                                                 {}, VT_BOOL),
        dispatchMethod<&Impl::FtpConnect>("FtpConnect", DISPID_FTPHIGHLEVEL_FTPCONNECT),
        dispatchMethod<&Impl::FtpDisconnect>("FtpDisconnect", DISPID_FTPHIGHLEVEL_FTPDISCONNECT),
        dispatchMethod<&Impl::FtpAbort>("FtpAbort", DISPID_FTPHIGHLEVEL_FTPABORT),
        dispatchMethod<&Impl::GetDirectoryListing>(
            "GetDirectoryListing", DISPID_FTPHIGHLEVEL_GETDIRECTORYLISTING, {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::FetchFile>("FetchFile", DISPID_FTPHIGHLEVEL_FETCHFILE,
                                         {DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::ResumeFetchFile>("ResumeFetchFile", DISPID_FTPHIGHLEVEL_RESUMEFETCHFILE,
                                               {DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}}),
        dispatchMethod<static_cast<TwoStrings>(&Impl::PutFile)>(
            "PutFile", DISPID_FTPHIGHLEVEL_PUTFILE, {DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}}),
        dispatchMethod<static_cast<TwoStrings>(&Impl::ResumePutFile)>(
            "ResumePutFile", DISPID_FTPHIGHLEVEL_RESUMEPUTFILE,
            {DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::FetchFileSegment>(
            "FetchFileSegment", DISPID_FTPHIGHLEVEL_FETCHFILESEGMENT,
            {DispatchParam{VT_I4}, DispatchParam{VT_I4}, DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}}),
        dispatchGet<&Impl::get_DirItems>("DirItems", DISPID_FTPHIGHLEVEL_DIRITEMS, VT_I4),
        dispatchGet<&Impl::get_DirItem>("DirItem", DISPID_FTPHIGHLEVEL_DIRITEM, VT_BSTR,
                                        {DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::CreateDirectory>("CreateDirectory", DISPID_FTPHIGHLEVEL_CREATEDIRECTORY,
                                               {DispatchParam{VT_BSTR}}),
        dispatchMethod<static_cast<OneString>(&Impl::Delete)>("Delete", DISPID_FTPHIGHLEVEL_DELETE,
                                                              {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::DeleteDirectory>("DeleteDirectory", DISPID_FTPHIGHLEVEL_DELETEDIRECTORY,
                                               {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::ChangeDirectory>("ChangeDirectory", DISPID_FTPHIGHLEVEL_CHANGEDIRECTORY,
                                               {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::GetFileSize>("GetFileSize", DISPID_FTPHIGHLEVEL_GETFILESIZE,
                                           {DispatchParam{VT_BSTR}}, VT_I4));
    return table;
}

// The member table of IFTPAdvanced. SendData takes its bytes as a VT_UI1 | VT_BYREF pointer or a VT_UI1
// array; a count beyond the array's size is refused.
template <class Impl> const platform::DispatchTable& FTPAdvancedDispatchTable()
{
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchMethod<&Impl::CreateFile>("CreateFile", DISPID_FTPADVANCED_CREATEFILE,
                                          {DispatchParam{VT_BSTR}}),
        {QStringLiteral("SendData"), DISPID_FTPADVANCED_SENDDATA, platform::MemberKind::Method,
         std::vector<DispatchParam>{DispatchParam{VT_UI4}, DispatchParam{VT_VARIANT}, DispatchParam{VT_BOOL}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT count, Variant*) -> HRESULT {
             if (count < 3) return DISP_E_BADPARAMCOUNT;
             const ULONG bytes = args[0].ulVal();
             const BYTE* data = nullptr;
             const Variant value = args[1].dereferenced();
             if (args[1].vt() == VARTYPE(VT_UI1 | VT_BYREF)) {
                 data = static_cast<const BYTE*>(args[1].byref());
             } else if (const platform::SafeArray* array = value.parray()) {
                 if (array->elementType() != VT_UI1 || array->count() < bytes) return DISP_E_TYPEMISMATCH;
                 data = array->data<BYTE>();
             } else if (bytes != 0) {
                 return DISP_E_TYPEMISMATCH;
             }
             return static_cast<Impl*>(self)->SendData(bytes, data, args[2].boolVal());
         }},
        dispatchMethod<&Impl::SendVariant>("SendVariant", DISPID_FTPADVANCED_SENDVARIANT,
                                           {DispatchParam{VT_VARIANT}, DispatchParam{VT_BOOL}}),
        dispatchMethod<&Impl::CloseFile>("CloseFile", DISPID_FTPADVANCED_CLOSEFILE),
        dispatchMethod<&Impl::GetNumberOfBuffersAvailable>(
            "GetNumberOfBuffersAvailable", DISPID_FTPADVANCED_GETNUMBEROFBUFFERSAVAILABLE, {}, VT_I4),
    };
    return table;
}

// The member table of IVYKDialUp.
template <class Impl> const platform::DispatchTable& VYKDialUpDispatchTable()
{
    using platform::dispatchMethod;
    static const platform::DispatchTable table{
        dispatchMethod<&Impl::Connect>("Connect", DISPID_VYKDIALUP_CONNECT),
        dispatchMethod<&Impl::HangUp>("HangUp", DISPID_VYKDIALUP_HANGUP),
        dispatchMethod<&Impl::IsConnected>("IsConnected", DISPID_VYKDIALUP_ISCONNECTED, {}, VT_I4),
    };
    return table;
}

// The member table of IVYKSetDialUp.
template <class Impl> const platform::DispatchTable& VYKSetDialUpDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_DialUpConnector>("DialUpConnector", DISPID_VYKSETDIALUP_DIALUPCONNECTOR,
                                                VT_UNKNOWN),
        dispatchPut<&Impl::put_DialUpConnector>("DialUpConnector", DISPID_VYKSETDIALUP_DIALUPCONNECTOR,
                                                VT_UNKNOWN),
    };
    return table;
}

// ---- the coclasses' interface lists, in type-library order (the order late-bound names are searched)

// FTP: IFTP, _DFTPEvents (the event source), IFTPPatterns, IFTPSite, IFTPUser, IFTPHighLevel, IFTPAdvanced.
// IVYKSetDialUp is not listed.
inline std::span<const FTPCoclassInterface> FTPCoclassInterfaces()
{
    static const FTPCoclassInterface list[] = {
        {IID_IFTP, &FTPDispatchTable<IFTP>},
        {DIID__DFTPEvents, &DFTPEventsDispatchTable<FTPEventHandlers>},
        {IID_IFTPPatterns, &FTPPatternsDispatchTable<IFTPPatterns>},
        {IID_IFTPSite, &FTPSiteDispatchTable<IFTPSite>},
        {IID_IFTPUser, &FTPUserDispatchTable<IFTPUser>},
        {IID_IFTPHighLevel, &FTPHighLevelDispatchTable<IFTPHighLevel>},
        {IID_IFTPAdvanced, &FTPAdvancedDispatchTable<IFTPAdvanced>},
    };
    return list;
}
