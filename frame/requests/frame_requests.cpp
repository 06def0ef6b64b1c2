/*
 * Turns request texts and property bags into prepared requests (a checked link, a shortcut's
 * settings or a client's bag) and hands their serving to the queue. The start-up request is served
 * at once through ServeStartUp, and the queue is held from construction until EndStartUp. Prepare
 * tries a link first, then a shortcut file named by the first positional argument, and refuses any
 * other leftover text; Serve then loads the link into the player panel, or the shortcut or bag
 * through the settings. RunWizard writes the recorder's wizard flag before a text request is
 * queued.
 */
#include "frame/requests/frame_requests.h"

#include "frame/base/dispatch_driver.h"
#include "frame/base/frame_trace.h"
#include "frame/parts/frame_chrome.h"
#include "frame/parts/frame_panels.h"
#include "frame/parts/frame_settings.h"
#include "frame/parts/frame_views.h"
#include "frame/parts/shortcut_copy.h"
#include "frame/quorrel/quorrel_state.h"
#include "frame/resources/frame_strings.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_panel.h"
#include "platform/base/win_error.h"
#include "platform/registry/file_limits.h"
#include "platform/registry/registry_key.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"
#include "shared/registration/registry_names.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

namespace {

// The value the recorder product reads at its start: 0 runs its settings wizard.
QString wizardSection()
{
    // The root is built from its Latin-1 characters and length, so it needs no ending zero.
    return QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size())) +
           QStringLiteral("\\RecorderPanel\\Recorder");
}

// True when the request is written as a "vyk:" link: it is then a link or nothing, never a file's path.
bool WrittenAsLink(const QString& request)
{
    QStringView text = QStringView(request).trimmed();
    // One opening quote is skipped, so a quoted "vyk:" link still counts as written as a link.
    if (text.startsWith(u'"')) text = text.mid(1);
    return text.startsWith(u"vyk:", Qt::CaseInsensitive);
}

// A request text as a refusal names it: a huge one only by its start.
QString ShownRequest(const QString& text)
{
    constexpr qsizetype kShownChars = 300;
    // Example: a 1000-character text shows as its first 300 characters and an ellipsis.
    return text.size() <= kShownChars ? text : text.left(kShownChars) + QChar(0x2026);
}

} // namespace

// What serving a request takes, read when it arrived; at most one of link, shortcut and bag.
struct CFrameRequests::Request {
    QString text;                            // the request text (the wizard's)
    std::shared_ptr<CHyperlinkRequest> link; // a link that passed its checks
    std::shared_ptr<CShortcutCopy> shortcut; // a shortcut's settings
    ComPtr<IPropertyBag> bag;                // a client's bag of another kind
};

CFrameRequests::CFrameRequests(QWidget& window, CFramePanels& panels, CFrameViews& views,
                               CFrameSettings& settings, const CFrameLink& frame)
    : m_window(window), m_panels(panels), m_views(views), m_settings(settings), m_frame(frame),
      m_queue(new CRequestQueue({[this] { return IsOwnDialogOpen(&m_window); },
                                 [this](HRESULT hr) {
                                     ShowErrorTextMessage(GetObjectErrorText(hr, m_frame.Identity()), hr,
                                                          &m_window);
                                 },
                                 [this] { return WindowHeld(); }},
                                &window)),
      m_serverWaits([this] { m_queue->WindowHeld(); })
{
    // Requests that arrive before EndStartUp wait for the start-up to end.
    m_queue->Hold(true);
    // A modal window opened over the window (a box, a dialog) holds it.
    m_window.installEventFilter(m_queue);
}

bool CFrameRequests::WindowHeld() const
{
    const platform::UserWait* wait = platform::UserWait::current();
    // Held while the window's own dialog, any modal widget or a user wait is open.
    return IsOwnDialogOpen(&m_window) || QApplication::activeModalWidget() || (wait && wait->IsWaiting());
}

HRESULT CFrameRequests::ServeStartUp(const QString& text, bool* loaded)
{
    // Served at once, not queued, so `loaded` is filled before this returns.
    return m_queue->ServeNow([&] { return ProcessCommandLine(text, false, loaded); });
}

void CFrameRequests::EndStartUp()
{
    m_queue->Hold(false);
}

HRESULT CFrameRequests::SubmitRequest(const QString& text)
{
    // Shared with the queued work, so the prepared request lives until it is served.
    auto request = std::make_shared<Request>();
    // Preparing now lets a bad link or unreadable shortcut fail back to this caller instead of the
    // failure handler.
    RETURN_IF_FAILED(Prepare(text, *request));
    // The wizard's flag is written at once: its answer (written, or why not) is the caller's.
    RETURN_IF_FAILED(RunWizard(request->text));
    // A caller in another process hears how its request went (call_answer.h).
    m_queue->Post([this, request] { return Serve(*request, nullptr); }, platform::takeCallAnswer());
    return S_OK;
}

HRESULT CFrameRequests::SubmitBag(IPropertyBag* bag)
{
    // A missing bag is an argument error.
    if (!bag) return m_frame.Error(E_INVALIDARG);
    auto request = std::make_shared<Request>();
    ComPtr<IVYKFileBag> file;
    // A file bag names a shortcut file, whose settings are read now.
    if (SUCCEEDED(bag->QueryInterface(IVYKFileBag::iid, file.putVoid()))) {
        QString path, section, subSection;
        ULONG flags = 0;
        if (FAILED(file->get_File(&path)) || FAILED(file->get_Section(&section)) ||
            FAILED(file->get_SubSection(&subSection)) || FAILED(file->get_Flags(&flags)))
            return m_frame.Import(E_INVALIDARG, file.get());
        auto copy = std::make_shared<CShortcutCopy>();
        // An empty path is not read and counts as not found.
        LONG read = path.isEmpty() ? ERROR_FILE_NOT_FOUND : copy->Read(path);
        // Both not-found codes give VYK_E_FRAME_FILE_NOT_FOUND and the same not-found text with
        // the path.
        if (read == ERROR_PATH_NOT_FOUND) read = ERROR_FILE_NOT_FOUND;
        if (read != ERROR_SUCCESS) {
            const HRESULT code =
                read == ERROR_FILE_NOT_FOUND ? VYK_E_FRAME_FILE_NOT_FOUND : HRESULT_FROM_WIN32(read);
            return m_frame.Error(code, GetErrorText(HRESULT_FROM_WIN32(read)) + u'\n' + path);
        }
        // The bag's section, subsection and flags replace the file's place.
        copy->SetPlace(section, subSection, flags);
        request->shortcut = std::move(copy);
        FrameTrace(QStringLiteral("request bag ") + path);
    } else {
        // Any other bag is kept and loaded through the settings when served.
        request->bag = bag;
        FrameTrace(QStringLiteral("request bag"));
    }
    m_queue->Post([this, request] { return Serve(*request, nullptr); });
    return S_OK;
}

HRESULT CFrameRequests::UseParserFor(const QString& text)
{
    // The parser is reused for the same text in any case: "-Embedding" and "-embedding" share one.
    if (m_parser && m_parser->GetText().compare(text, Qt::CaseInsensitive) == 0) return S_OK;
    auto parser = CArgumentParser::Create(text);
    if (!parser) return E_OUTOFMEMORY;
    m_parser = std::move(parser);
    return S_OK;
}

HRESULT CFrameRequests::RunWizard(const QString& text)
{
    IVYKRegistryBag* registryBag = m_settings.RegistryBag();
    IPropertyBag* propertyBag = m_settings.PropertyBag();
    // Without both bags, a text or the recorder product, the wizard is not touched and the request
    // goes on.
    if (!registryBag || !propertyBag || text.isEmpty() || !(m_settings.Products() & ProductRecorder))
        return S_OK;
    RETURN_IF_FAILED(UseParserFor(text));
    // Only a text with the RunWizard key writes the flag.
    if (!m_parser->HasKey(QStringLiteral("RunWizard"))) return S_OK;
    // The flag lives in the machine's part of the registry, in the recorder's section under the
    // product's root.
    HRESULT hr = registryBag->put_BaseKey(LONG(HKEY_LOCAL_MACHINE));
    if (SUCCEEDED(hr)) hr = registryBag->put_Section(wizardSection());
    if (SUCCEEDED(hr)) hr = registryBag->put_SubSection(QString());
    if (SUCCEEDED(hr)) {
        Variant zero{std::int32_t(0)};
        hr = propertyBag->Write(QStringLiteral("WizardSuccessful"), &zero);
    }
    // A written flag is answered through m_frame.Error with the next-start text, not with S_OK.
    if (SUCCEEDED(hr)) return m_frame.Error(VYK_E_FRAME_WIZARD_NEXT_START, UINT(IDS_FRAME_WIZARD_NEXT_START));
    // The bag's own description of the failure is added when it gives one; the Frame keeps it only
    // when there is one.
    if (m_frame.get()) {
        QString description = FrameText(IDS_WIZARD_FAILED);
        ComPtr<IVYKError> bagErrors;
        QString bagText;
        if (SUCCEEDED(registryBag->QueryInterface(IVYKError::iid, bagErrors.putVoid())) &&
            SUCCEEDED(bagErrors->ErrorDescription(hr, &bagText)) && !bagText.isEmpty())
            description += u'\n' + bagText;
        m_frame.Error(hr, description);
    }
    return hr;
}

HRESULT CFrameRequests::ProcessCommandLine(const QString& text, bool checkWizard, bool* loaded)
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), Q_FUNC_INFO,
               "requests are processed on the UI thread");
    if (checkWizard) {
        QString request = text;
        // No-break spaces become spaces, as in Prepare, so the key is found in a pasted text.
        request.replace(QChar(0xA0), u' ');
        const HRESULT hr = RunWizard(request);
        if (FAILED(hr)) return hr;
    }
    Request request;
    RETURN_IF_FAILED(Prepare(text, request));
    return Serve(request, loaded);
}

HRESULT CFrameRequests::Prepare(const QString& text, Request& prepared)
{
    QString request = text;
    request.replace(QChar(0xA0), u' ');
    prepared.text = request;
    // An empty request prepares nothing, and Serve then answers S_OK.
    if (request.isEmpty()) return S_OK;
    auto link = std::make_shared<CHyperlinkRequest>();
    QString linkText = request;
    LinkProblem problem = LinkProblem::None;
    // A text that passes the link checks is a link and nothing else.
    if (SUCCEEDED(ReadLinkRequest(linkText, *link, &problem))) {
        prepared.link = std::move(link);
        return S_OK;
    }
    RETURN_IF_FAILED(UseParserFor(request));
    // A text starting "vyk:" that failed the checks is refused with the failed check, never read
    // as a file.
    if (WrittenAsLink(request)) return RefuseLink(request, problem);
    const QString first = m_parser->GetPositional(0);
    // A first argument that is no option is taken as a shortcut file's path.
    if (!first.isEmpty() && !first.startsWith(u'-')) {
        auto copy = std::make_shared<CShortcutCopy>();
        RETURN_IF_FAILED(m_settings.ReadShortcutFile(first, *copy));
        prepared.shortcut = std::move(copy);
        return S_OK;
    }
    // One "?runwizard" and one "-embedding" are cut out, in any case; "-Embedding ?RunWizard"
    // leaves nothing and passes, "-x" is refused.
    QString rest = request.toLower();
    for (const QString& word : {QStringLiteral("?runwizard"), QStringLiteral("-embedding")}) {
        const qsizetype at = rest.indexOf(word);
        if (at >= 0) rest.remove(at, word.size());
    }
    if (rest.trimmed().isEmpty()) return S_OK;
    return RefuseLink(request, LinkProblem::None);
}

// The refusal names the request and the check it failed; a text that is no link at all has the general text.
HRESULT CFrameRequests::RefuseLink(const QString& text, LinkProblem problem)
{
    static constexpr std::pair<LinkProblem, UINT> kTexts[] = {
        {LinkProblem::TooLong, IDS_LINK_TOO_LONG},
        {LinkProblem::NoCheckValue, IDS_LINK_NO_CHECK_VALUE},
        {LinkProblem::CheckValueDiffers, IDS_LINK_CHECK_VALUE_DIFFERS},
        {LinkProblem::NoLocation, IDS_LINK_NO_LOCATION},
        {LinkProblem::NoDate, IDS_LINK_NO_DATE},
    };
    UINT id = IDS_FRAME_LINK_INCOMPLETE;
    // A problem not in the table, such as None, keeps the general text.
    for (const auto& [which, message] : kTexts)
        if (which == problem) id = message;
    return m_frame.Error(VYK_E_FRAME_LINK_INCOMPLETE, FrameText(id) + u'\n' + ShownRequest(text));
}

HRESULT CFrameRequests::Serve(const Request& request, bool* loaded)
{
    // At most one of the three is set; a request with none serves nothing and gives S_OK.
    if (request.link) return LoadLink(*request.link, loaded);
    if (request.shortcut) {
        FrameTrace(QStringLiteral("load shortcut ") + request.shortcut->Path());
        return m_settings.LoadShortcut(*request.shortcut);
    }
    if (request.bag) return m_settings.LoadFromBag(request.bag.get());
    return S_OK;
}

HRESULT CFrameRequests::LoadLink(const CHyperlinkRequest& link, bool* loaded)
{
    QString path, location;
    DATE date = 0, start = 0, end = 0, position = 0;
    link.GetPath(&path);
    link.GetLocation(&location);
    link.GetDate(&date);
    CDispatchDriver panel = m_panels.PlayerDriver();
    // Without a player panel nothing is loaded, and `loaded` stays as it was.
    if (!panel) return S_OK;
    // Set before the load, so `loaded` is true even when the load fails.
    if (loaded) *loaded = true;
    FrameTrace(QStringLiteral("load link %1").arg(location));
    HRESULT hr = panel.Call(DISPID_PANEL_LOADAUDIO,
                            {Variant(ToPanelPath(path)), Variant(location), Variant::fromDate(date)});
    // Range and position are set only when the link carries them and every step before succeeded.
    if (SUCCEEDED(hr) && link.GetStart(&start))
        hr = panel.Put(DISPID_PANEL_RANGESTART, Variant::fromDate(start));
    if (SUCCEEDED(hr) && link.GetEnd(&end)) hr = panel.Put(DISPID_PANEL_RANGEEND, Variant::fromDate(end));
    if (SUCCEEDED(hr) && link.GetPosition(&position))
        hr = panel.Put(DISPID_PANEL_PLAYTIME, Variant::fromDate(position));
    if (SUCCEEDED(hr)) {
        if (!m_panels.PlayerShown()) m_views.SwitchPanels(true);
        return hr;
    }
    // The user ended the opening's wait (Stop, Escape): the day shown stays, and nothing failed to tell.
    if ((UINT(hr) & 0xFFFF) == UINT(ERROR_CANCELLED)) return S_OK;
    // The panel's record of the failure becomes the Frame's; a panel without records leaves the call's text.
    if (!m_frame.get()) return hr;
    ComPtr<IVYKError> records;
    IUnknown* control = m_panels.Player().control();
    // A control that keeps error records gives them to the Frame with the code.
    if (control && SUCCEEDED(control->QueryInterface(IVYKError::iid, records.putVoid())))
        return m_frame.Import(hr, control);
    return m_frame.Error(hr, panel.LastErrorText());
}
