// CFTP, the FTP object "VYK.FTP.1": one FTP client with at most one control connection, one operation at a
// time, the end of each reported by the Done event of _DFTPEvents. Apartment-threaded: methods, socket
// notifications and events all run on the thread that made it (asserted by its engine in every operation
// and socket hook).
//
// This object holds the properties, the inner site (Host, Directory and the logon values), the listing
// parser, the dial-up connector and the event point; the protocol runs in ftp::ControlConnection. Every
// failure passes through RaiseError (LastError, the thread's error information, the HRESULT).
//
// Members by file: ftp_object.cpp (properties, the connection, errors, events), ftp_object_commands.cpp
// (the one-command operations), ftp_object_transfers.cpp (transfers, Abort), ftp_object_high_level.cpp
// (IFTPHighLevel, IFTPAdvanced, the forwarding IFTPPatterns and IPersistPropertyBag, the object's end).
#pragma once

#include "ftp/base/multi_dispatch.h"
#include "ftp/connection/command_line.h"
#include "ftp/connection/control_connection.h"
#include "ftp/sites/ftp_site.h"
#include "interfaces/vyk_ftp.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"

#include <QStringList>

class CFTP final
    : public platform::ComObject<
          CFTP, ftp::MultiDispatch<CFTP, IFTP, &FTPDispatchTable<CFTP>, &ftp::holderOf<ftp::MultiTable::Ftp>>,
          ftp::MultiDispatch<CFTP, IFTPAdvanced, &FTPAdvancedDispatchTable<CFTP>,
                             &ftp::holderOf<ftp::MultiTable::FtpAdvanced>>,
          ftp::MultiDispatch<CFTP, IVYKSetDialUp, &VYKSetDialUpDispatchTable<CFTP>,
                             &ftp::holderOf<ftp::MultiTable::FtpSetDialUp>>,
          platform::SupportErrorInfo<IFTP, IFTPAdvanced, IFTPHighLevel, IFTPSite>,
          platform::ConnectionPointContainer,
          ftp::MultiDispatch<CFTP, IFTPPatterns, &FTPPatternsDispatchTable<CFTP>,
                             &ftp::holderOf<ftp::MultiTable::FtpPatterns>>,
          IPersistPropertyBag,
          platform::SecondaryDispatch<CFTP, IFTPHighLevel, &FTPHighLevelDispatchTable<CFTP>>> {
public:
    static constexpr CLSID clsid = CLSID_FTP;

    CFTP();
    HRESULT finalConstruct();
    void finalRelease();

    // Records code as the last error (LastError, the thread's error information with the code's text) and
    // gives its HRESULT (DISP_E_EXCEPTION for 0).
    HRESULT RaiseError(long code);
    // The text of a code, a server reply's followed by the server's lines.
    QString GetErrorText(long code) const;

    // Waits until no operation runs (the engine's WaitUntilIdle; the high-level layer's waits use it).
    HRESULT WaitUntilIdle() { return m_engine.waitUntilIdle(); }

    // IFTPUser, IFTPSite (the inner site's)
    HRESULT get_LogonName(QString* pVal) override { return m_site->get_LogonName(pVal); }
    HRESULT put_LogonName(const QString& newVal) override;
    HRESULT get_LogonPassword(QString* pVal) override { return m_site->get_LogonPassword(pVal); }
    HRESULT put_LogonPassword(const QString& newVal) override { return m_site->put_LogonPassword(newVal); }
    HRESULT get_Account(QString* pVal) override { return m_site->get_Account(pVal); }
    HRESULT put_Account(const QString& newVal) override { return m_site->put_Account(newVal); }
    HRESULT get_Host(QString* pVal) override { return m_site->get_Host(pVal); }
    HRESULT put_Host(const QString& newVal) override;
    HRESULT get_Directory(QString* pVal) override { return m_site->get_Directory(pVal); }
    HRESULT put_Directory(const QString& newVal) override { return m_site->put_Directory(newVal); }

    // IFTP properties
    HRESULT get_AllocBytes(LONG* pVal) override;
    HRESULT put_AllocBytes(LONG newVal) override;
    HRESULT get_Blocking(VARIANT_BOOL* pVal) override;
    HRESULT put_Blocking(VARIANT_BOOL newVal) override;
    HRESULT get_DebugMode(SHORT* pVal) override;
    HRESULT put_DebugMode(SHORT newVal) override;
    HRESULT get_DstFilename(QString* pVal) override;
    HRESULT put_DstFilename(const QString& newVal) override;
    HRESULT get_LastError(SHORT* pVal) override;
    HRESULT get_Pattern(QString* pVal) override;
    HRESULT put_Pattern(const QString& newVal) override;
    HRESULT get_SrcFilename(QString* pVal) override;
    HRESULT put_SrcFilename(const QString& newVal) override;
    HRESULT get_Type(LONG* pVal) override;
    HRESULT put_Type(LONG newVal) override;
    HRESULT get_ReadData(QString* pVal) override;
    HRESULT get_Timeout(LONG* pVal) override;
    HRESULT put_Timeout(LONG newVal) override;
    HRESULT get_State(LONG* pVal) override;
    HRESULT get_Port(SHORT* pVal) override;
    HRESULT put_Port(SHORT newVal) override;
    HRESULT get_QuoteCmd(QString* pVal) override;
    HRESULT put_QuoteCmd(const QString& newVal) override;
    HRESULT get_DisablePasv(VARIANT_BOOL* pVal) override;
    HRESULT put_DisablePasv(VARIANT_BOOL newVal) override;
    HRESULT get_Version(QString* pVal) override;
    HRESULT get_DirItems(LONG* pVal) override;
    HRESULT get_DirItem(LONG Index, QString* pVal) override;
    HRESULT get_LastMethod(LONG* pVal) override;
    HRESULT get_LastErrorString(QString* pVal) override;
    HRESULT get_StateString(QString* pVal) override;
    HRESULT get_LibraryName(QString* pVal) override;
    HRESULT put_LibraryName(const QString& newVal) override;
    HRESULT get_BlockingMode(LONG* pVal) override;
    HRESULT put_BlockingMode(LONG newVal) override;
    HRESULT get_Connected(VARIANT_BOOL* pVal) override;
    HRESULT IsResumeSupported(VARIANT_BOOL* pVal) override;

    // IFTP: the connection
    HRESULT Connect(const Variant* LogonName, const Variant* LogonPassword, const Variant* Account) override;
    HRESULT Reinitialize(const Variant* LogonName, const Variant* LogonPassword,
                         const Variant* Account) override;
    HRESULT Disconnect() override;

    // IFTP: commands, transfers and Abort; About (about_box.h)
    HRESULT Allocate(const Variant* NumberOfBytes) override;
    HRESULT Append(const Variant* SrcFilename, const Variant* DstFilename) override;
    HRESULT ChangeDir(const Variant* Directory) override;
    HRESULT CreateDir(const Variant* Directory) override;
    HRESULT Delete(const Variant* DstFilename) override;
    HRESULT DeleteDir(const Variant* Directory) override;
    HRESULT GetCurrentDir() override;
    HRESULT GetDirList(const Variant* Pattern) override;
    HRESULT GetFile(const Variant* SrcFilename, const Variant* DstFilename) override;
    HRESULT GetFilenameList(const Variant* Pattern) override;
    HRESULT ParentDir() override;
    HRESULT PutFile(const Variant* SrcFilename, const Variant* DstFilename) override;
    HRESULT PutUniqueFile(const Variant* SrcFilename) override;
    HRESULT Rename(const Variant* SrcFilename, const Variant* DstFilename) override;
    HRESULT Abort() override;
    HRESULT SendType(const Variant& Type) override;
    HRESULT Quote(const Variant* Command) override;
    HRESULT About() override;
    HRESULT ResumeGetFile(const Variant* SrcFilename, const Variant* DstFilename) override;
    HRESULT ResumePutFile(const Variant* SrcFilename, const Variant* DstFilename) override;

    // IVYKSetDialUp
    HRESULT get_DialUpConnector(IUnknown** pVal) override;
    HRESULT put_DialUpConnector(IUnknown* newVal) override;

    // IFTPHighLevel: asynchronous operation, with waits for the short operations.
    HRESULT IsConnected(VARIANT_BOOL* pVal) override;
    HRESULT IsFtpBusy(VARIANT_BOOL* pVal) override;
    HRESULT FtpConnect() override;
    HRESULT FtpDisconnect() override;
    HRESULT FtpAbort() override;
    HRESULT GetDirectoryListing(const QString& Pattern) override;
    HRESULT FetchFile(const QString& FtpFile, const QString& DestinationFile) override;
    HRESULT ResumeFetchFile(const QString& SourceFile, const QString& DestinationFile) override;
    HRESULT PutFile(const QString& SourceFile, const QString& FtpDestinationFile) override;
    HRESULT ResumePutFile(const QString& SourceFile, const QString& FtpDestinationFile) override;
    HRESULT FetchFileSegment(LONG ByteStart, LONG nByteStop, const QString& SourceFile,
                             const QString& DestinationFile) override;
    HRESULT CreateDirectory(const QString& Directory) override;
    HRESULT Delete(const QString& Filename) override;
    HRESULT DeleteDirectory(const QString& Directory) override;
    HRESULT ChangeDirectory(const QString& Directory) override;
    HRESULT GetFileSize(const QString& File, LONG* pnSize) override;

    // IFTPAdvanced
    HRESULT CreateFile(const QString& strFile) override;
    HRESULT SendData(ULONG dwBytes, const BYTE* pData, VARIANT_BOOL bLastPacket) override;
    HRESULT SendVariant(const Variant& var, VARIANT_BOOL bLastPacket) override;
    HRESULT CloseFile() override;
    HRESULT GetNumberOfBuffersAvailable(LONG* nBuffers) override;

    // IFTPPatterns: the listing parser's, which GetFileSize uses
    HRESULT get_NumberOfPatterns(SHORT* pVal) override { return m_patterns->get_NumberOfPatterns(pVal); }
    HRESULT get_Pattern(SHORT nPattern, QString* pVal) override
    {
        return m_patterns->get_Pattern(nPattern, pVal);
    }
    HRESULT put_Pattern(SHORT nPattern, const QString& newVal) override
    {
        return m_patterns->put_Pattern(nPattern, newVal);
    }
    HRESULT AddPattern(const QString& bstrPattern) override { return m_patterns->AddPattern(bstrPattern); }
    HRESULT DeletePattern(SHORT nPattern) override { return m_patterns->DeletePattern(nPattern); }

    // IPersistPropertyBag: the inner site's values
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

private:
    // The engine's view of this object.
    class Events final : public ftp::ControlEvents {
    public:
        explicit Events(CFTP& owner) : m_owner(owner) {}
        void stateChanged(long newState, long oldState) override;
        void done(long method, long code) override;
        void connected() override;
        void disconnected() override;
        void debug(const QString& text) override;
        HRESULT raiseError(long code) override { return m_owner.RaiseError(code); }
        void hangUp() override;
        void addRef() override { static_cast<IFTP*>(&m_owner)->AddRef(); }
        void release() override { static_cast<IFTP*>(&m_owner)->Release(); }
        void dirItem(const QByteArray& line) override;
        void progress(const QString& file, long byteStart, long byteEnd) override;
        bool listingSize(const QByteArray& line, std::int64_t& size) override;
        void currentDirectory(const QString& path) override;

    private:
        CFTP& m_owner;
    };

    // The logon values: each argument that is a string, else the site's value.
    HRESULT logonArguments(const Variant* name, const Variant* password, const Variant* account,
                           ftp::Logon& logon);
    // Ends an idle connection before a new site or user is set (the high-level disconnect).
    HRESULT disconnectForChange();
    // A defaultable name argument for a command line: its string or the fallback, checked (20613).
    HRESULT nameArgument(const Variant* argument, const QString& fallback, QString& name,
                         ftp::ArgumentKind kind = ftp::ArgumentKind::Name);
    // A transfer of two names (SrcFilename, DstFilename), each the argument or its property's value.
    using TwoNameTransfer = HRESULT (ftp::TransferEngine::*)(const QString&, const QString&);
    HRESULT twoNameTransfer(const Variant* SrcFilename, const Variant* DstFilename, TwoNameTransfer transfer);
    // Names checked for a command line (20613 when one may not go there).
    HRESULT checkNames(std::initializer_list<const QString*> names);
    // A one-command operation: `verb` and the argument (or its default) checked, sent.
    HRESULT command(long method, long state, const char* verb, const Variant* argument,
                    const QString& fallback);
    // file in the site's Directory ("Directory/file").
    QString inDirectory(const QString& file) const;
    void fire(DISPID dispid, std::initializer_list<Variant> args);

    Events m_eventsAdapter{*this};
    ftp::ControlConnection m_engine{m_eventsAdapter};
    platform::ConnectionPoint& m_events;
    ComPtr<CFTPSite> m_site;
    ComPtr<IFTPParser> m_parser;
    ComPtr<IFTPPatterns> m_patterns;
    ComPtr<IVYKDialUp> m_dialUp;
    VARIANT_BOOL m_blocking = 1; // as put; the engine works by non-zero
    LONG m_allocBytes = 0;
    QString m_dstFilename;
    QString m_pattern;
    QString m_srcFilename;
    QString m_quoteCmd;
    VARIANT_BOOL m_disablePasv = 1; // as put; the engine works by non-zero
    QString m_libraryName = QStringLiteral("WSOCK32.DLL");
    LONG m_blockingMode = FtpTrueBlocking;
};
