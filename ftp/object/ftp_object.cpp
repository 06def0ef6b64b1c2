/*
 * Implements CFTP's properties, its connection methods, error raising and the adapter that turns
 * engine notifications into _DFTPEvents calls. Properties fall into plain fields, engine settings
 * written through m_engine.settings(), and the inner site's values; Host and LogonName first end
 * an idle connection through disconnectForChange. Every refusal goes through RaiseError, which
 * stores the code on the engine and reports the text GetErrorText builds, so LastError,
 * LastErrorString and the thread's error information agree. finalConstruct has to succeed first,
 * since the site, the parser and its patterns interface are made there.
 */
#include "ftp/object/ftp_object.h"

#include "ftp/base/ftp_errors.h"
#include "ftp/base/ftp_strings.h"
#include "ftp/connection/command_line.h"
#include "ftp/connection/transfer_engine.h"
#include "ftp/listing/listing_convert.h"
#include "ftp/object/about_box.h"
#include "platform/com/activation.h"
#include "platform/net/socket_errors.h"
#include "shared/errors/version_info.h"

namespace {

// A defaultable argument: its string when it holds one (also by reference), else the fallback.
QString stringArgument(const Variant* argument, const QString& fallback)
{
    if (!argument) return fallback;
    // Only a string, or a string by reference, counts; a number, an empty Variant or a missing
    // argument all give the fallback.
    if (argument->vt() == VT_BSTR) return argument->bstrVal();
    if (argument->vt() == (VT_BSTR | VT_BYREF)) return argument->dereferenced().bstrVal();
    return fallback;
}

// The host part of a put Host value ("[user[:password]@]host").
QString hostPart(const QString& value)
{
    // lastIndexOf gives -1 when there is no '@', so mid(0) keeps the whole value; "user:pw@server"
    // gives "server". The last '@' is used, so an '@' inside the password stays out of the host.
    return value.mid(value.lastIndexOf(QLatin1Char('@')) + 1);
}

HRESULT setString(QString* out, const QString& value)
{
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

template <class T, class V> HRESULT setValue(T* out, V value)
{
    // T(value) converts explicitly, so a wider engine value is narrowed to the property's type
    // here; a null out pointer is the only failure.
    if (!out) return E_POINTER;
    *out = T(value);
    return S_OK;
}

} // namespace

// The event connection point is added while members are initialised, so m_events refers to it from
// the start; the FTP strings are also prepared here.
CFTP::CFTP() : m_events(addConnectionPoint(DIID__DFTPEvents))
{
    InitFtpStrings();
}

HRESULT CFTP::finalConstruct()
{
    // The site is made first because the parser failure below reports through RaiseError, whose
    // text reads the site's Host.
    RETURN_IF_FAILED(CFTPSite::create(m_site));
    // The parser is made by ProgID and must also offer IFTPPatterns, which the pattern methods
    // forward to; if either step fails the parser is released and construction fails with
    // FtpErrNoParser.
    if (FAILED(platform::createInstance(QStringLiteral("VYK.FTPParser"), m_parser)) ||
        FAILED(m_parser->QueryInterface(m_patterns.put()))) {
        m_parser.reset();
        return RaiseError(FtpErrNoParser);
    }
    return S_OK;
}

// Errors

HRESULT CFTP::RaiseError(long code)
{
    // Stored on the engine so LastError and LastErrorString report this code afterwards.
    m_engine.setLastError(code);
    const HRESULT result = ftp::resultOf(code);
    QString source;
    // Without a ProgID the error's source is left empty.
    if (FAILED(ProgIDFromCLSID(CLSID_FTP, &source))) source.clear();
    platform::reportError(result, source, GetErrorText(code), CLSID_FTP);
    // A code whose HRESULT is 0 still gives a failure, DISP_E_EXCEPTION, so callers testing FAILED
    // see it.
    return result ? result : DISP_E_EXCEPTION;
}

namespace {

// The text of a refusal for a cap: the server, then the caps the refused listing or reply went past.
QString capText(const QString& text, long code, const QString& host)
{
    constexpr qsizetype kMegabyte = 1024 * 1024;
    // Listing caps come from the transfer engine and reply caps from the reply reader; the line
    // length is the reply reader's in both. The placeholders take host, line count, megabytes and
    // kilobytes in that order; a byte cap of 8388608 shows as 8, and integer division drops any
    // part of a megabyte.
    const bool listing = code == ftp::FtpErrListingTooLong;
    const qint64 lines = listing ? ftp::TransferEngine::kMaxListingLines : ftp::ReplyReader::maxReplyLines;
    const qint64 bytes = listing ? ftp::TransferEngine::kMaxListingBytes : ftp::ReplyReader::maxReplyBytes;
    return text.arg(host, QString::number(lines), QString::number(bytes / kMegabyte),
                    QString::number(ftp::ReplyReader::maxLineLength / 1024));
}

} // namespace

QString CFTP::GetErrorText(long code) const
{
    ftp::FailurePlace place;
    m_site->get_Host(&place.host);
    QString text = ftp::errorText(code, m_engine.lastReceived());
    // The two cap refusals name only the server and the caps; they get no place of failure.
    if (code == ftp::FtpErrListingTooLong || code == ftp::FtpErrReplyTooLong)
        return capText(text, code, place.host);
    const ftp::TransferEngine& transfers = m_engine.transfers();
    // Other codes append where the failure happened: the port and the transfer's direction, names
    // and local error, from which placeOfFailure builds its text.
    place.port = m_engine.settings().port;
    place.movesData = transfers.movesData();
    place.upload = transfers.uploads();
    place.remote = transfers.remoteName();
    place.local = transfers.localPath();
    place.localError = transfers.localError();
    return text + ftp::placeOfFailure(code, place);
}

// Events

void CFTP::fire(DISPID dispid, std::initializer_list<Variant> args)
{
    // The span views the caller's initializer list, which lives only until the end of the calling
    // expression, so the arguments are used during this call.
    m_events.fire(dispid, std::span<const Variant>(args.begin(), args.size()));
}

void CFTP::Events::stateChanged(long newState, long oldState)
{
    // Both states go out as 32-bit integers, the new state first.
    m_owner.fire(DISPID_FTPEVENTS_STATECHANGED,
                 {Variant(std::int32_t(newState)), Variant(std::int32_t(oldState))});
}

// The code goes out as a 16-bit integer together with its text from GetErrorText, built when the
// event fires.
void CFTP::Events::done(long method, long code)
{
    // The engine's own steps report as the action they belong to (a resume's listing step ends only when it
    // fails).
    m_owner.fire(DISPID_FTPEVENTS_DONE, {Variant(std::int32_t(method)), Variant(std::int16_t(code)),
                                         Variant(m_owner.GetErrorText(code))});
}

void CFTP::Events::connected()
{
    m_owner.fire(DISPID_FTPEVENTS_CONNECTED, {});
}

void CFTP::Events::disconnected()
{
    m_owner.fire(DISPID_FTPEVENTS_DISCONNECTED, {});
}

void CFTP::Events::debug(const QString& text)
{
    m_owner.fire(DISPID_FTPEVENTS_DEBUG, {Variant(text)});
}

void CFTP::Events::hangUp()
{
    // The local reference keeps the connector alive through HangUp even if m_dialUp is replaced or
    // cleared meanwhile.
    if (ComPtr<IVYKDialUp> dialUp = m_owner.m_dialUp) dialUp->HangUp();
}

// The site's members that end an idle connection first

HRESULT CFTP::disconnectForChange()
{
    // Only StateConnected is ended; any other state returns S_OK untouched, so a change while an
    // operation runs does not stop it.
    if (m_engine.state() != StateConnected) return S_OK;
    RETURN_IF_FAILED(Disconnect());
    // Waits for the disconnect to finish, so the new value is set on a closed connection.
    return m_engine.waitUntilIdle();
}

HRESULT CFTP::put_Host(const QString& newVal)
{
    // "user@server" over a Host of "server" keeps the connection; "other" ends it first.
    QString current;
    m_site->get_Host(&current);
    // Credentials written before the host are not part of it: only another host ends the connection.
    if (hostPart(newVal) != current) RETURN_IF_FAILED(disconnectForChange());
    return m_site->put_Host(newVal);
}

HRESULT CFTP::put_LogonName(const QString& newVal)
{
    QString current;
    m_site->get_LogonName(&current);
    // Any change of name, even of case only, ends an idle connection first; the same name does
    // not.
    if (newVal != current) RETURN_IF_FAILED(disconnectForChange());
    return m_site->put_LogonName(newVal);
}

// Properties

HRESULT CFTP::get_AllocBytes(LONG* pVal)
{
    return setValue(pVal, m_allocBytes);
}

HRESULT CFTP::put_AllocBytes(LONG newVal)
{
    m_allocBytes = newVal;
    return S_OK;
}

HRESULT CFTP::get_Blocking(VARIANT_BOOL* pVal)
{
    return setValue(pVal, m_blocking);
}

HRESULT CFTP::put_Blocking(VARIANT_BOOL newVal)
{
    // Blocking can change only while not connected; otherwise the put fails with FtpErrUnexpected.
    if (m_engine.state() != StateNotConnected) return RaiseError(FtpErrUnexpected);
    m_blocking = newVal;
    // Any non-zero value, VARIANT_TRUE or 1, turns blocking on in the engine, while the property
    // keeps the value as it was put.
    m_engine.settings().blocking = newVal != 0;
    return S_OK;
}

HRESULT CFTP::get_DebugMode(SHORT* pVal)
{
    return setValue(pVal, m_engine.settings().debugMode);
}

HRESULT CFTP::put_DebugMode(SHORT newVal)
{
    m_engine.settings().debugMode = newVal;
    return S_OK;
}

HRESULT CFTP::get_DstFilename(QString* pVal)
{
    return setString(pVal, m_dstFilename);
}

HRESULT CFTP::put_DstFilename(const QString& newVal)
{
    m_dstFilename = newVal;
    return S_OK;
}

HRESULT CFTP::get_LastError(SHORT* pVal)
{
    // Only the low 16 bits of the engine's last error fit the SHORT property.
    return setValue(pVal, std::int16_t(m_engine.lastError() & 0xFFFF));
}

HRESULT CFTP::get_Pattern(QString* pVal)
{
    return setString(pVal, m_pattern);
}

HRESULT CFTP::put_Pattern(const QString& newVal)
{
    m_pattern = newVal;
    return S_OK;
}

HRESULT CFTP::get_SrcFilename(QString* pVal)
{
    return setString(pVal, m_srcFilename);
}

HRESULT CFTP::put_SrcFilename(const QString& newVal)
{
    m_srcFilename = newVal;
    return S_OK;
}

HRESULT CFTP::get_Type(LONG* pVal)
{
    return setValue(pVal, m_engine.settings().type);
}

HRESULT CFTP::put_Type(LONG newVal)
{
    m_engine.settings().type = newVal;
    return S_OK;
}

HRESULT CFTP::get_ReadData(QString* pVal)
{
    // The engine keeps raw bytes; they are read as UTF-8 here.
    return setString(pVal, QString::fromUtf8(m_engine.readData()));
}

HRESULT CFTP::get_Timeout(LONG* pVal)
{
    return setValue(pVal, m_engine.settings().timeout);
}

HRESULT CFTP::put_Timeout(LONG newVal)
{
    m_engine.settings().timeout = int(newVal);
    return S_OK;
}

HRESULT CFTP::get_State(LONG* pVal)
{
    return setValue(pVal, m_engine.state());
}

HRESULT CFTP::get_Port(SHORT* pVal)
{
    return setValue(pVal, std::int16_t(m_engine.settings().port));
}

HRESULT CFTP::put_Port(SHORT newVal)
{
    // The port travels as SHORT: 50000 arrives as -15536, is kept as 50000 by the unsigned cast,
    // and get_Port gives -15536 again.
    m_engine.settings().port = std::uint16_t(newVal);
    return S_OK;
}

HRESULT CFTP::get_QuoteCmd(QString* pVal)
{
    return setString(pVal, m_quoteCmd);
}

HRESULT CFTP::put_QuoteCmd(const QString& newVal)
{
    m_quoteCmd = newVal;
    return S_OK;
}

HRESULT CFTP::get_DisablePasv(VARIANT_BOOL* pVal)
{
    return setValue(pVal, m_disablePasv);
}

HRESULT CFTP::put_DisablePasv(VARIANT_BOOL newVal)
{
    m_disablePasv = newVal;
    m_engine.settings().disablePasv = newVal != 0;
    return S_OK;
}

HRESULT CFTP::get_Version(QString* pVal)
{
    if (!pVal) return E_POINTER;
    // The address of a function of this library is passed so that the version read is this
    // library's; the format pads the last two fields, so 2, 0 and 0 read "2.00.00".
    CVersionInfo version(reinterpret_cast<const void*>(&ftp::resultOf));
    *pVal = version.FormatFileVersion(QStringLiteral("%d.%02d.%02d"));
    return S_OK;
}

HRESULT CFTP::get_DirItems(LONG* pVal)
{
    // The number of lines the last listing collected.
    return setValue(pVal, m_engine.transfers().dirItems().size());
}

HRESULT CFTP::get_DirItem(LONG Index, QString* pVal)
{
    if (!pVal) return E_POINTER;
    const QList<QByteArray>& items = m_engine.transfers().dirItems();
    // A bad index gives E_INVALIDARG without raising an FTP error; valid indexes run from 0 to
    // DirItems - 1.
    if (Index < 0 || Index >= items.size()) return E_INVALIDARG;
    *pVal = ftp::listingText(items[Index]);
    return S_OK;
}

HRESULT CFTP::get_LastMethod(LONG* pVal)
{
    return setValue(pVal, m_engine.lastMethod());
}

HRESULT CFTP::get_LastErrorString(QString* pVal)
{
    return setString(pVal, GetErrorText(m_engine.lastError()));
}

HRESULT CFTP::get_StateString(QString* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = FtpString(UINT(IDS_FTP_STATE_BASE + m_engine.state()));
    if (pVal->isEmpty()) *pVal = FtpString(IDS_FTP_STATE_BASE);
    return S_OK;
}

HRESULT CFTP::get_LibraryName(QString* pVal)
{
    return setString(pVal, m_libraryName);
}

// Kept with its rule; the socket layer here loads no library.
HRESULT CFTP::put_LibraryName(const QString& newVal)
{
    // Refused once a control socket exists, so the name changes only between connections.
    if (m_engine.hasControlSocket()) return RaiseError(FtpErrCannotSwitchStacks);
    m_libraryName = newVal;
    return S_OK;
}

HRESULT CFTP::get_BlockingMode(LONG* pVal)
{
    return setValue(pVal, m_blockingMode);
}

HRESULT CFTP::put_BlockingMode(LONG newVal)
{
    m_blockingMode = newVal; // taken by the next Connect
    return S_OK;
}

HRESULT CFTP::get_Connected(VARIANT_BOOL* pVal)
{
    if (!pVal) return E_POINTER;
    // Any state but not connected counts, busy states included; S_FALSE for false still passes
    // SUCCEEDED.
    const bool connected = m_engine.state() != StateNotConnected;
    *pVal = connected ? VARIANT_TRUE : VARIANT_FALSE;
    return connected ? S_OK : S_FALSE;
}

HRESULT CFTP::IsResumeSupported(VARIANT_BOOL* pVal)
{
    // Written as 1 or 0.
    return setValue(pVal, m_engine.resumeSupported() ? 1 : 0);
}

HRESULT CFTP::nameArgument(const Variant* argument, const QString& fallback, QString& name,
                           ftp::ArgumentKind kind)
{
    name = stringArgument(argument, fallback);
    // checkArgument reports a name that may not go on a command line, and that refusal becomes
    // FtpErrUnexpected.
    if (ftp::checkArgument(name, kind)) return RaiseError(FtpErrUnexpected);
    return S_OK;
}

// The connection

HRESULT CFTP::logonArguments(const Variant* name, const Variant* password, const Variant* account,
                             ftp::Logon& logon)
{
    QString siteName, sitePassword, siteAccount;
    m_site->get_LogonName(&siteName);
    m_site->get_LogonPassword(&sitePassword);
    m_site->get_Account(&siteAccount);
    // Each missing or non-string argument falls back to the site's value; the arguments are not
    // written back to the site.
    logon = {stringArgument(name, siteName), stringArgument(password, sitePassword),
             stringArgument(account, siteAccount)};
    // The user is checked as a name, the password and account as free text.
    if (ftp::checkArgument(logon.user, ftp::ArgumentKind::Name) ||
        ftp::checkArgument(logon.password, ftp::ArgumentKind::Text) ||
        ftp::checkArgument(logon.account, ftp::ArgumentKind::Text))
        return RaiseError(FtpErrUnexpected);
    return S_OK;
}

HRESULT CFTP::Connect(const Variant* LogonName, const Variant* LogonPassword, const Variant* Account)
{
    QString host;
    m_site->get_Host(&host);
    // The host must be set and fit a command line before the logon values are looked at.
    if (host.isEmpty() || ftp::checkArgument(host, ftp::ArgumentKind::Name))
        return RaiseError(FtpErrUnexpected);
    ftp::Logon logon;
    RETURN_IF_FAILED(logonArguments(LogonName, LogonPassword, Account, logon));
    // An empty user is refused even when it came from the site.
    if (logon.user.isEmpty()) return RaiseError(FtpErrUnexpected);
    // Refused with FtpErrConnected in any state but not connected, and while a connect is under
    // way.
    if (m_engine.state() != StateNotConnected || m_engine.connecting()) return RaiseError(FtpErrConnected);
    m_engine.drop();
    if (m_dialUp) {
        // up starts at 1, so a failing IsConnected counts as connected and no dial is tried; only
        // a reported 0 dials, and a dial failure ends Connect.
        LONG up = 1;
        if (SUCCEEDED(m_dialUp->IsConnected(&up)) && up == 0) RETURN_IF_FAILED(m_dialUp->Connect());
    }
    // BlockingMode is read here, so a put takes effect at the next Connect; any value but
    // FtpPseudoBlocking means true blocking.
    m_engine.settings().mode = m_blockingMode == FtpPseudoBlocking
                                   ? platform::net::BlockingMode::PseudoBlocking
                                   : platform::net::BlockingMode::TrueBlocking;
    return m_engine.connect(host, logon);
}

HRESULT CFTP::Reinitialize(const Variant* LogonName, const Variant* LogonPassword, const Variant* Account)
{
    ftp::Logon logon;
    // The same fallbacks and checks as Connect, but with no host or state check here.
    RETURN_IF_FAILED(logonArguments(LogonName, LogonPassword, Account, logon));
    return m_engine.reinitialize(logon);
}

HRESULT CFTP::Disconnect()
{
    return m_engine.disconnect();
}

// The About box, on the GUI thread's apartment only.
HRESULT CFTP::About()
{
    QString version;
    get_Version(&version);
    QString source;
    // Without a registered ProgID the versioned one serves as the error source; the version text
    // is taken as it comes.
    if (FAILED(ProgIDFromCLSID(CLSID_FTP, &source))) source = QStringLiteral("VYK.FTP.1");
    return ftp::RunAboutBox(source, version);
}

// IVYKSetDialUp

HRESULT CFTP::get_DialUpConnector(IUnknown** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // With no connector set, E_UNEXPECTED and a null *pVal.
    if (!m_dialUp) return E_UNEXPECTED;
    return m_dialUp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
}

HRESULT CFTP::put_DialUpConnector(IUnknown* newVal)
{
    // The connector can change only while not connected.
    if (m_engine.state() != StateNotConnected) return RaiseError(FtpErrUnexpected);
    // The old connector is released first, so a null or an object without IVYKDialUp leaves none
    // set.
    m_dialUp.reset();
    if (!newVal) return S_OK;
    return newVal->QueryInterface(m_dialUp.put());
}
