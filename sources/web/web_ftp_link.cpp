/*
 * Makes the FTP object and the listing parser through the factory on a short-lived thread of the
 * multithreaded apartment, records the apartment the FTP object lives in, and then runs every call
 * into it in that apartment. Call, CallFull and CallWithParser wait for the body's result; Post
 * only queues it. Create must succeed first: until then, and again after Release, m_ftp is null,
 * so the calls return E_UNEXPECTED and Post returns false.
 */
#include "sources/web/web_ftp_link.h"

#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/kernel/leaf_mutex.h"

#include <thread>

FtpObjectFactory SystemFtpObjectFactory()
{
    return [](const QString& progId, ComPtr<IUnknown>* object) {
        return platform::createInstance(progId, *object);
    };
}

WebFtpLink::WebFtpLink(FtpObjectFactory factory, WebDownloadOwner& owner)
    : m_factory(std::move(factory)), m_owner(owner)
{
}

HRESULT WebFtpLink::Create()
{
    // Made by a thread of the multithreaded apartment, an apartment-threaded object goes to the host
    // apartment, whose loop runs its events, and not to the caller's, which may be busy with its windows.
    HRESULT hr = S_OK;
    // The lambda captures hr and the link by reference; the join below keeps both alive until the
    // thread ends.
    std::thread maker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        hr = m_factory(QStringLiteral("VYK.FTP"), &m_ftp);
        // The parser is asked for only when the FTP object was made, so hr holds the first
        // failure.
        if (SUCCEEDED(hr)) hr = m_factory(QStringLiteral("VYK.FTPParser"), &m_parser);
        CoUninitialize();
    });
    maker.join();
    // Release drops whichever object was made, so a failed Create never leaves the FTP object
    // without its parser.
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    // Every later call is sent to this apartment; it stays set after Release.
    m_apartment = platform::apartmentOf(m_ftp.get());
    // CallFull rather than Call, because these settings are on IFTP, not the high-level interface.
    return CallFull([](IFTP* ftp) {
        RETURN_IF_FAILED(ftp->put_Blocking(VARIANT_FALSE));
        RETURN_IF_FAILED(ftp->put_Timeout(kFtpTimeoutSeconds));
        RETURN_IF_FAILED(ftp->put_DisablePasv(VARIANT_FALSE));
        return ftp->put_DebugMode(0);
    });
}

void WebFtpLink::AssertCallable() const
{
    VYK_ASSERT_NO_LEAF_HELD();
    assert(!platform::heldByCurrentThread(m_owner.DownloadFiles().GetMutex()) &&
           "not with the set's mutex held");
}

HRESULT WebFtpLink::Call(const std::function<HRESULT(IFTPHighLevel*)>& body)
{
    AssertCallable();
    if (!m_ftp) return E_UNEXPECTED;
    // The interface is queried inside the apartment, so body gets a pointer that is usable there.
    return platform::Apartment::runOn(m_apartment, [&]() -> HRESULT {
        ComPtr<IFTPHighLevel> ftp;
        RETURN_IF_FAILED(m_ftp->QueryInterface(ftp.put()));
        return body(ftp.get());
    });
}

HRESULT WebFtpLink::CallFull(const std::function<HRESULT(IFTP*)>& body)
{
    AssertCallable();
    if (!m_ftp) return E_UNEXPECTED;
    return platform::Apartment::runOn(m_apartment, [&]() -> HRESULT {
        ComPtr<IFTP> ftp;
        RETURN_IF_FAILED(m_ftp->QueryInterface(ftp.put()));
        return body(ftp.get());
    });
}

bool WebFtpLink::Post(std::function<void(IFTPHighLevel*)> body)
{
    AssertCallable();
    if (!m_ftp) return false;
    // The task captures the object pointer held at Post time rather than reading m_ftp when it
    // runs.
    auto task = [object = m_ftp, body = std::move(body)] {
        ComPtr<IFTPHighLevel> ftp;
        // A failed query leaves ftp null, and body must handle that, as WebTransfer::Fetch does.
        if (FAILED(object->QueryInterface(ftp.put()))) ftp.reset();
        body(ftp.get());
    };
    // With no recorded apartment, or a multithreaded one, the task runs at once on the caller's
    // thread and Post reports true.
    if (!m_apartment || m_apartment->kind() == platform::Apartment::Kind::MultiThreaded) {
        task();
        return true;
    }
    return m_apartment->post(std::move(task));
}

bool WebFtpLink::OnObjectThread() const
{
    // False with no apartment or a multithreaded one, since then no single thread owns the object.
    return m_apartment && m_apartment->kind() != platform::Apartment::Kind::MultiThreaded &&
           platform::Apartment::current() == m_apartment;
}

HRESULT WebFtpLink::CallWithParser(const std::function<HRESULT(IFTPHighLevel*, IFTPParser*)>& body)
{
    // The parser is checked inside the apartment; without it the result is E_UNEXPECTED and body
    // never runs.
    return Call([&](IFTPHighLevel* ftp) -> HRESULT {
        if (!m_parser) return E_UNEXPECTED;
        ComPtr<IFTPParser> parser;
        RETURN_IF_FAILED(m_parser->QueryInterface(parser.put()));
        return body(ftp, parser.get());
    });
}

QString WebFtpLink::LastErrorText()
{
    QString text;
    // The call's HRESULT is dropped: on any failure the text stays empty.
    CallFull([&](IFTP* ftp) { return ftp->get_LastErrorString(&text); });
    return text;
}

void WebFtpLink::Release()
{
    m_ftp.reset();
    m_parser.reset();
}
