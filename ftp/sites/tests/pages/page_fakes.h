// What the page tests share besides the recording page site: a host widget that takes the pages' frame-button
// presses, an FTP object stand-in (IFTPSite, recording what is put into it, refusing from a given value on),
// the library's real collections wrapped to record Add and Remove, and the fixture of a page opened in the
// host.
#pragma once

#include "ftp/sites/ftp_accounts.h"
#include "ftp/sites/ftp_site.h"
#include "ftp/sites/ftp_sites.h"
#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/com_object.h"
#include "platform/ui/page_events.h"
#include "testing/qt_printers.h"
#include "testing/recording_page_site.h"
#include "testing/recording_ui_services.h"

#include <QListWidget>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <vector>

// The parent a page is activated in: records the frame buttons the page presses.
class FrameHost final : public QWidget {
public:
    std::vector<platform::ui::FrameButton> pressed;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != platform::ui::PressFrameButtonEvent::eventType()) return QWidget::event(event);
        pressed.push_back(static_cast<platform::ui::PressFrameButtonEvent*>(event)->button());
        event->accept();
        return true;
    }
};

// An object with a connection: records every put as "Name=value"; with `refuseFrom` set, a put of that
// property and every later one fails with `refusal`.
class FakeFtpSite final
    : public platform::ComObject<FakeFtpSite, platform::DispatchImpl<FakeFtpSite, IFTPSite>> {
public:
    static const platform::DispatchTable& dispatchTable() { return FTPSiteDispatchTable<FakeFtpSite>(); }

    HRESULT get_LogonName(QString* v) override { return *v = logonName, S_OK; }
    HRESULT put_LogonName(const QString& v) override { return put("LogonName", v, logonName); }
    HRESULT get_LogonPassword(QString* v) override { return *v = password, S_OK; }
    HRESULT put_LogonPassword(const QString& v) override { return put("LogonPassword", v, password); }
    HRESULT get_Account(QString* v) override { return *v = account, S_OK; }
    HRESULT put_Account(const QString& v) override { return put("Account", v, account); }
    HRESULT get_Host(QString* v) override { return *v = host, S_OK; }
    HRESULT put_Host(const QString& v) override { return put("Host", v, host); }
    HRESULT get_Directory(QString* v) override { return *v = directory, S_OK; }
    HRESULT put_Directory(const QString& v) override { return put("Directory", v, directory); }

    QString host, logonName, password, account, directory;
    QStringList puts;
    std::optional<QString> refuseFrom;
    HRESULT refusal = E_FAIL;

private:
    HRESULT put(const char* name, const QString& value, QString& field)
    {
        if (refuseFrom && *refuseFrom == QLatin1String(name)) refuseFrom = QStringLiteral("*");
        if (refuseFrom == QStringLiteral("*")) return refusal;
        puts.append(QLatin1String(name) + QLatin1Char('=') + value);
        field = value;
        return S_OK;
    }
};

// The site collection, recording "Add host" and "Remove host" in order.
class RecordingSites final
    : public platform::ComObject<RecordingSites, platform::DispatchImpl<RecordingSites, IFTPSites>> {
public:
    static const platform::DispatchTable& dispatchTable() { return FTPSitesDispatchTable<RecordingSites>(); }

    HRESULT finalConstruct() { return CFTPSites::create(inner); }
    HRESULT get__NewEnum(IUnknown** ppUnk) override { return inner->get__NewEnum(ppUnk); }
    HRESULT get_Item(const Variant& key, IFTPSite** site) override { return inner->get_Item(key, site); }
    HRESULT get_Count(LONG* count) override { return inner->get_Count(count); }
    HRESULT Add(IFTPSite* site) override
    {
        QString host;
        site->get_Host(&host);
        calls.append(QStringLiteral("Add ") + host);
        return inner->Add(site);
    }
    HRESULT Remove(const Variant& key) override
    {
        calls.append(QStringLiteral("Remove ") + key.bstrVal());
        return inner->Remove(key);
    }

    // The stored sites as "host logon password directory account", in key order.
    QStringList stored() const
    {
        QStringList out;
        LONG count = 0;
        inner->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IFTPSite> site;
            inner->get_Item(Variant(std::int32_t(i)), site.put());
            QString host, name, password, directory, account;
            site->get_Host(&host);
            site->get_LogonName(&name);
            site->get_LogonPassword(&password);
            site->get_Directory(&directory);
            site->get_Account(&account);
            out.append(QStringList{host, name, password, directory, account}.join(u' ').trimmed());
        }
        return out;
    }

    ComPtr<CFTPSites> inner;
    QStringList calls;
};

// A stored site.
inline ComPtr<IFTPSite> makeSite(const QString& host, const QString& logonName, const QString& password,
                                 const QString& directory = {}, const QString& account = {})
{
    ComPtr<CFTPSite> site;
    if (FAILED(CFTPSite::create(site))) return {};
    site->put_Host(host);
    site->put_LogonName(logonName);
    site->put_LogonPassword(password);
    site->put_Directory(directory);
    site->put_Account(account);
    return ComPtr<IFTPSite>(site.get());
}

// The texts of a list's rows, in order.
inline QStringList listed(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out.append(list.item(i)->text());
    return out;
}

// A page with its site, the FTP object stand-in and the host it opens in (of `hostSize`, the page taking
// `pageRect`), and the UI services recorded. A derived SetUp calls this one first and fills its collection.
template <class Page> class PageTest : public ::testing::Test {
public:
    PageTest(QSize hostSize, QRect pageRect) : m_hostSize(hostSize), m_pageRect(pageRect) {}

    void SetUp() override
    {
        ASSERT_EQ(Page::create(page), S_OK);
        ASSERT_EQ(RecordingPageSite::create(site), S_OK);
        ASSERT_EQ(FakeFtpSite::create(ftpObject), S_OK);
        page->SetPageSite(site.get());
        host.resize(m_hostSize);
    }
    void TearDown() override
    {
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }

    // Hands the page its objects, activates it and shows it.
    void open(std::initializer_list<IUnknown*> objects)
    {
        std::vector<IUnknown*> list(objects);
        ASSERT_EQ(page->SetObjects(ULONG(list.size()), list.data()), S_OK);
        ASSERT_EQ(page->Activate(&host, &m_pageRect, FALSE), S_OK);
        ASSERT_EQ(page->Show(5), S_OK); // SW_SHOW, as the frame shows the page it selects
        host.show();
    }

    RecordingUiServices services;
    ScopedUiServices installed{services};
    FrameHost host;
    ComPtr<Page> page;
    ComPtr<RecordingPageSite> site;
    ComPtr<FakeFtpSite> ftpObject;

private:
    QSize m_hostSize;
    QRect m_pageRect;
};
