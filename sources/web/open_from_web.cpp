// COpenFromWeb: construction, failures, events, and the opening, closing and unloading of the audio.
#include "sources/web/open_from_web.h"

#include "platform/com/task_memory.h"
#include "platform/net/socket_errors.h"
#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"
#include "shared/ftppath/ftp_failure_place.h"
#include "shared/store/store_codes.h"
#include "sources/web/open_from_web_internal.h"

#include <algorithm>
#include <vector>

using namespace open_from_web;

namespace {

// The object's own texts; the downloader's join them in the module's table.
constexpr VykStringEntry entries[] = {
    {WEB_IDS_NO_MORE_SEGMENTS, "No more audio segments available."},
    {WEB_IDS_SERVER_UNREACHABLE,
     "The server that has the audio to be loaded cannot be contacted.  Please check "
     "the network settings and try again."},
    {WEB_IDS_LOGON_WITHOUT_PASSWORD, kFtpLogonWithoutPasswordFormat},
};

// The factory of the object an aggregated clone is made for: its constructor takes it (the class factory's
// creation makes objects with the default constructor).
thread_local const FtpObjectFactory* t_cloneFactory = nullptr;

} // namespace

// t_cloneFactory points at factory only while createInstance runs, so the default constructor on
// this thread uses it. The earlier value is restored afterwards.
HRESULT open_from_web::CreateAggregated(IUnknown* outer, const FtpObjectFactory& factory, IUnknown** inner)
{
    const FtpObjectFactory* previous = std::exchange(t_cloneFactory, &factory);
    const HRESULT hr = COpenFromWeb::createInstance(outer, IID_IUnknown, reinterpret_cast<void**>(inner));
    t_cloneFactory = previous;
    return hr;
}

void InitOpenFromWebStrings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The table holds this object's entries followed by the downloader's. It is static, so it
        // outlives the call that hands it to the module resources.
        static const std::vector<VykStringEntry> table = [] {
            std::vector<VykStringEntry> all(std::begin(entries), std::end(entries));
            const std::span<const VykStringEntry> download = WebDownloadStrings();
            all.insert(all.end(), download.begin(), download.end());
            return all;
        }();
        TheModuleResources().Init(table);
    });
}

// Uses the factory that CreateAggregated set on this thread, or the system's when none is set.
COpenFromWeb::COpenFromWeb() : COpenFromWeb(t_cloneFactory ? *t_cloneFactory : SystemFtpObjectFactory()) {}

COpenFromWeb::COpenFromWeb(FtpObjectFactory factory) : m_factory(std::move(factory))
{
    InitOpenFromWebStrings();
    AddEventPoint(m_events);
    WebAudioHooks hooks;
    hooks.postEvent = [this](DISPID dispid, std::vector<Variant> args, bool normalPriority) {
        postEvent(dispid, std::move(args), normalPriority);
    };
    hooks.recordError = [this](HRESULT code, const QString& text) { Error(code, text); };
    hooks.path = [this] {
        QString path;
        return SUCCEEDED(get_Path(&path)) ? path : QString();
    };
    // The hooks capture this object. The core and its hooks are reset in the destructor body,
    // while m_events and m_path, which the hooks reach, still exist.
    m_core = std::make_unique<CWebAudioCore>(std::move(hooks), m_factory);
    AudioSourceHost& host = *this;
    // Built after m_core, since it takes the core's reader and the downloader's object mutex.
    m_source = std::make_unique<CAudioSourceCore>(host, m_core->Reader(), objectMutex());
}

COpenFromWeb::~COpenFromWeb()
{
    // The core stops the download thread, disconnects and deletes the downloads of a followed day.
    m_source.reset();
    // Reset after m_source, which refers to the core's reader.
    m_core.reset();
}

HRESULT COpenFromWeb::finalConstruct()
{
    return downloader().CreateFtpConnection();
}

void COpenFromWeb::postEvent(DISPID dispid, std::vector<Variant> args, bool normalPriority)
{
    // Callers list the arguments first to last; PostEvent receives them in reverse order.
    std::reverse(args.begin(), args.end());
    m_events.PostEvent(dispid, USHORT(args.size()), args.data(), normalPriority);
}

HRESULT COpenFromWeb::fail(UINT id)
{
    QString text;
    // Loads the id's text with a limit of 1024; when the table has none, it uses the generic text
    // of the component code. The same component code is returned either way.
    if (!TheModuleResources().LoadInstanceString(id, text, 1024)) text = GetErrorText(componentCode(id));
    return Error(componentCode(id), text);
}

HRESULT COpenFromWeb::failCode(long code)
{
    // Codes 0 to 0xFFFF are message ids (e.g. 24596 goes to fail). Negative or larger codes go to
    // ReaderFailure with the reader.
    if (code >= 0 && code <= 0xFFFF) return fail(UINT(code));
    return ReaderFailure(reader(), HRESULT(code));
}

HRESULT COpenFromWeb::connectionFailure(HRESULT hr)
{
    // Only a failure whose low 16 bits equal WSAECONNREFUSED (0x274D) is rewritten. Successes and
    // every other failure return unchanged.
    if (!FAILED(hr) || int(unsigned(hr) & 0xFFFF) != platform::net::WSAECONNREFUSED) return hr;
    QString text;
    TheModuleResources().LoadInstanceString(WEB_IDS_SERVER_UNREACHABLE, text, 1024);
    {
        // The object mutex is held only while the path is read.
        auto lock = lockObject();
        // The server it could not reach, in words of no language.
        if (m_hasPath) text += QStringLiteral("  (%1:%2)").arg(m_path.host).arg(m_path.port);
    }
    const QString helpFile = QString::fromLatin1(kWebHelpFile);
    // Posted with no object lock held.
    postEvent(
        DISPID_AUDIOEVENTS_STATUSMESSAGE,
        {Variant(kStatusError), Variant(text), Variant(helpFile), Variant(kServerUnreachableHelpContext)},
        true);
    {
        // The error is recorded under the object mutex, then raised after the mutex is released.
        auto lock = lockObject();
        ErrorMap().SetError(WEB_E_CONNECTION_REFUSED, ErrorMap().DefaultSource(), text, helpFile,
                            kServerUnreachableHelpContext);
    }
    RaiseComErrorInfo(ErrorMap().DefaultSource(), text, helpFile, kServerUnreachableHelpContext);
    return WEB_E_CONNECTION_REFUSED;
}

HRESULT COpenFromWeb::OpenAudio()
{
    const HRESULT hr = m_core->OpenAudio();
    // Only failures are passed on for the logon check.
    return FAILED(hr) ? logonFailure(hr) : hr;
}

HRESULT COpenFromWeb::logonFailure(HRESULT hr)
{
    // The server's refusal of the logon, or the FTP object's of a logon it cannot send (a pattern it
    // refuses is "No audio specified." by now).
    if (!IsFtpLogonRefusal(hr)) return hr;
    QString user, server;
    {
        auto lock = lockObject();
        // A path that names no user, or one that has a password, keeps hr as it is.
        if (!m_hasPath || !FtpLogonLacksPassword(m_path)) return hr;
        user = m_path.user;
        server = FtpServerText(m_path);
    }
    QString text;
    TheModuleResources().LoadInstanceString(WEB_IDS_LOGON_WITHOUT_PASSWORD, text, 1024);
    // The loaded text is filled with the user and the server.
    return Error(WEB_E_LOGON_WITHOUT_PASSWORD, WithArgs(text, {user, server}));
}

HRESULT COpenFromWeb::CloseAudio()
{
    // The format cache is cleared only when the core's CloseAudio returns true; the result is S_OK
    // either way.
    if (m_core->CloseAudio()) m_formatCache.Clear();
    return S_OK;
}

HRESULT COpenFromWeb::UnloadAudio()
{
    // The download thread is stopped before the object mutex is taken, so that mutex is not held
    // during the stop.
    downloader().StopDownloadThread(true);
    Lock state(objectMutex());
    CloseAudio();
    // The reader is emptied and the FTP session disconnected; the requested time and the remote
    // directory are cleared as well. m_path and m_hasPath stay as they are.
    reader().Reset();
    downloader().CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpDisconnect(); });
    downloader().ForgetRequestedTime();
    downloader().SetRemoteDirectory(QString());
    return S_OK;
}

HRESULT COpenFromWeb::RefreshAudio()
{
    // While the thread runs, it is asked to refresh and this call returns at once; otherwise the
    // listing is refreshed on this thread.
    if (downloader().IsDownloadThreadRunning()) {
        downloader().RequestRefresh();
        return S_OK;
    }
    return downloader().RefreshListing();
}
