// CFTP's high-level layer (IFTPHighLevel), the memory upload (IFTPAdvanced), the forwarding
// IPersistPropertyBag and the object's end.
//
// The wrappers switch the object to asynchronous operation (FtpConnect), wait for the end of the short
// operations with WaitUntilIdle (which runs the thread's events, so their events fire meanwhile) and start
// transfers without waiting. Every wait of an operation ends within Timeout of its start (its deadline).
#include "ftp/object/ftp_object.h"

#include "ftp/connection/transfer_engine.h"
#include "ftp/listing/listing_convert.h"

namespace {

// The longest the object's end waits for the server's answer to QUIT when Timeout sets no limit.
constexpr int kFinalQuitSeconds = 5;

} // namespace

// The object's end: the high-level disconnect (a silent server cannot hold the last Release longer than the
// reply time-out, or kFinalQuitSeconds without one), then the sockets and what the object holds.
void CFTP::finalRelease()
{
    if (m_engine.hasControlSocket()) {
        int& timeout = m_engine.settings().timeout;
        if (timeout <= 0) timeout = kFinalQuitSeconds;
        FtpDisconnect();
    }
    m_engine.close();
    m_events.unadviseAll();
    m_dialUp.reset();
    m_patterns.reset();
    m_parser.reset();
    m_site.reset();
}

HRESULT CFTP::checkNames(std::initializer_list<const QString*> names)
{
    for (const QString* name : names)
        if (ftp::checkArgument(*name, ftp::ArgumentKind::Name)) return RaiseError(FtpErrUnexpected);
    return S_OK;
}

QString CFTP::inDirectory(const QString& file) const
{
    QString directory;
    m_site->get_Directory(&directory);
    if (!directory.isEmpty() && !directory.endsWith(QLatin1Char('/'))) directory += QLatin1Char('/');
    return directory + file;
}

// IFTPHighLevel

HRESULT CFTP::IsConnected(VARIANT_BOOL* pVal)
{
    return get_Connected(pVal);
}

HRESULT CFTP::IsFtpBusy(VARIANT_BOOL* pVal)
{
    if (!pVal) return E_POINTER;
    const long state = m_engine.state();
    *pVal = state != StateNotConnected && state != StateConnected ? 1 : 0;
    return S_OK;
}

HRESULT CFTP::FtpConnect()
{
    if (m_engine.state() != StateNotConnected) {
        if (!m_blocking) return S_OK; // connected asynchronously already
        RETURN_IF_FAILED(FtpDisconnect());
    }
    RETURN_IF_FAILED(put_Blocking(0));
    RETURN_IF_FAILED(Connect(nullptr, nullptr, nullptr));
    return WaitUntilIdle();
}

// A running operation goes with the connection at once: an abort first would wait for the server's answers,
// which a server may hold back until it has sent the whole file.
HRESULT CFTP::FtpDisconnect()
{
    HRESULT result = S_OK;
    const long state = m_engine.state();
    if (state == StateConnected) {
        result = Disconnect();
        if (SUCCEEDED(result)) result = WaitUntilIdle();
    } else if (state != StateNotConnected) {
        m_engine.giveUp();
    }
    m_engine.transfers().closeFile();
    return result;
}

// Ends when the server has answered ABOR (the connection can take the next command), or with the connection
// when it has not within the abort's limit.
HRESULT CFTP::FtpAbort()
{
    const long state = m_engine.state();
    if (state == StateNotConnected || state == StateConnected) return S_OK;
    RETURN_IF_FAILED(Abort());
    return WaitUntilIdle();
}

HRESULT CFTP::GetDirectoryListing(const QString& Pattern)
{
    RETURN_IF_FAILED(checkNames({&Pattern}));
    RETURN_IF_FAILED(m_engine.transfers().getDirList(Pattern));
    return WaitUntilIdle();
}

HRESULT CFTP::FetchFile(const QString& FtpFile, const QString& DestinationFile)
{
    RETURN_IF_FAILED(checkNames({&FtpFile, &DestinationFile}));
    return m_engine.transfers().getFile(FtpFile, DestinationFile);
}

HRESULT CFTP::ResumeFetchFile(const QString& SourceFile, const QString& DestinationFile)
{
    RETURN_IF_FAILED(checkNames({&SourceFile, &DestinationFile}));
    return m_engine.transfers().resumeGetFile(SourceFile, DestinationFile);
}

HRESULT CFTP::PutFile(const QString& SourceFile, const QString& FtpDestinationFile)
{
    RETURN_IF_FAILED(checkNames({&SourceFile, &FtpDestinationFile}));
    return m_engine.transfers().putFile(SourceFile, FtpDestinationFile);
}

HRESULT CFTP::ResumePutFile(const QString& SourceFile, const QString& FtpDestinationFile)
{
    RETURN_IF_FAILED(checkNames({&SourceFile, &FtpDestinationFile}));
    return m_engine.transfers().resumePutFile(SourceFile, FtpDestinationFile);
}

HRESULT CFTP::FetchFileSegment(LONG ByteStart, LONG nByteStop, const QString& SourceFile,
                               const QString& DestinationFile)
{
    if (SourceFile.isEmpty() || DestinationFile.isEmpty()) return E_INVALIDARG;
    RETURN_IF_FAILED(checkNames({&SourceFile, &DestinationFile}));
    return m_engine.transfers().fetchSegment(std::uint32_t(ByteStart), nByteStop, SourceFile,
                                             DestinationFile);
}

HRESULT CFTP::CreateDirectory(const QString& Directory)
{
    const Variant name(Directory);
    RETURN_IF_FAILED(CreateDir(&name));
    return WaitUntilIdle();
}

HRESULT CFTP::Delete(const QString& Filename)
{
    const Variant name(Filename);
    RETURN_IF_FAILED(Delete(&name));
    return WaitUntilIdle();
}

HRESULT CFTP::DeleteDirectory(const QString& Directory)
{
    const Variant name(Directory);
    RETURN_IF_FAILED(DeleteDir(&name));
    return WaitUntilIdle();
}

HRESULT CFTP::ChangeDirectory(const QString& Directory)
{
    const Variant name(Directory);
    RETURN_IF_FAILED(ChangeDir(&name));
    return WaitUntilIdle();
}

// The size from a listing of the file: blanks of the name travel as '?' in the LIST pattern; a line matches
// when its name is the file's name or its path, without regard to case.
HRESULT CFTP::GetFileSize(const QString& File, LONG* pnSize)
{
    if (!pnSize) return E_POINTER;
    *pnSize = 0;
    QString path = File;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString name = path;
    if (path.contains(QLatin1Char('/')))
        name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    else
        path = inDirectory(File);
    path.replace(QLatin1Char(' '), QLatin1Char('?'));
    RETURN_IF_FAILED(checkNames({&path}));
    RETURN_IF_FAILED(m_engine.transfers().getDirList(path));
    RETURN_IF_FAILED(WaitUntilIdle());
    path.replace(QLatin1Char('?'), QLatin1Char(' '));
    HRESULT last = S_OK;
    for (const QByteArray& line : m_engine.transfers().dirItems()) {
        QString found;
        last = m_parser->put_DirItem(ftp::listingText(line));
        if (SUCCEEDED(last)) last = m_parser->get_Name(&found);
        if (FAILED(last)) continue;
        if (found.compare(name, Qt::CaseInsensitive) == 0 || found.compare(path, Qt::CaseInsensitive) == 0) {
            LONG size = 0;
            const HRESULT hr = m_parser->get_Size(&size);
            if (SUCCEEDED(hr)) *pnSize = size;
            return hr;
        }
    }
    return FAILED(last) ? last : RaiseError(FtpErrFileNotFound);
}

// IFTPAdvanced

HRESULT CFTP::CreateFile(const QString& strFile)
{
    QString remote = strFile;
    remote.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!remote.contains(QLatin1Char('/'))) remote = inDirectory(strFile);
    RETURN_IF_FAILED(checkNames({&remote}));
    return m_engine.transfers().createFile(remote);
}

HRESULT CFTP::SendData(ULONG dwBytes, const BYTE* pData, VARIANT_BOOL bLastPacket)
{
    ftp::TransferEngine& transfers = m_engine.transfers();
    if (!transfers.memoryUploadRuns(false)) return RaiseError(FtpErrUnexpected);
    if (transfers.nextBufferFull() && dwBytes != 0) return RaiseError(FtpErrBusy);
    if (dwBytes != 0 && !pData) return E_POINTER;
    transfers.setLastPacket(bLastPacket != 0);
    return transfers.queueBuffer(QByteArray(reinterpret_cast<const char*>(pData), qsizetype(dwBytes)));
}

HRESULT CFTP::SendVariant(const Variant& var, VARIANT_BOOL bLastPacket)
{
    ftp::TransferEngine& transfers = m_engine.transfers();
    if (!transfers.memoryUploadRuns(true)) return RaiseError(FtpErrUnexpected);
    if (transfers.nextBufferFull()) return RaiseError(FtpErrBusy);
    transfers.setLastPacket(bLastPacket != 0);
    QByteArray bytes;
    if (!var.isEmpty()) {
        Variant text = var;
        RETURN_IF_FAILED(text.changeType(VT_BSTR)); // no string form: nothing is queued
        bytes = text.bstrVal().toUtf8();
    }
    return transfers.queueBuffer(bytes);
}

HRESULT CFTP::CloseFile()
{
    return SendData(0, nullptr, 1);
}

HRESULT CFTP::GetNumberOfBuffersAvailable(LONG* nBuffers)
{
    if (!nBuffers) return E_POINTER;
    *nBuffers = m_engine.transfers().buffersAvailable();
    return S_OK;
}

// IPersistPropertyBag

HRESULT CFTP::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_FTP;
    return S_OK;
}

HRESULT CFTP::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    ComPtr<CFTPSite> site = m_site;
    return site->Load(pPropBag, pErrorLog);
}

HRESULT CFTP::Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties)
{
    ComPtr<CFTPSite> site = m_site;
    return site->Save(pPropBag, fClearDirty, fSaveAllProperties);
}
