// CFTP's transfers and Abort (the engine's TransferEngine does them), and the events they fire.
#include "ftp/object/ftp_object.h"

#include "ftp/connection/transfer_engine.h"
#include "ftp/listing/listing_convert.h"

// Starts the listing without waiting; the pattern comes from nameArgument, which is also given the
// m_pattern member, and its failure returns before the engine is asked.
HRESULT CFTP::GetDirList(const Variant* Pattern)
{
    QString pattern;
    RETURN_IF_FAILED(nameArgument(Pattern, m_pattern, pattern));
    return m_engine.transfers().getDirList(pattern);
}

HRESULT CFTP::GetFilenameList(const Variant* Pattern)
{
    QString pattern;
    RETURN_IF_FAILED(nameArgument(Pattern, m_pattern, pattern));
    return m_engine.transfers().getFilenameList(pattern);
}

// Shared by the two-name transfers: both names go through nameArgument, with the m_srcFilename and
// m_dstFilename members, before the engine's method named by `transfer` is called on the one
// TransferEngine; a failure of either name starts nothing.
HRESULT CFTP::twoNameTransfer(const Variant* SrcFilename, const Variant* DstFilename,
                              TwoNameTransfer transfer)
{
    QString source, destination;
    RETURN_IF_FAILED(nameArgument(SrcFilename, m_srcFilename, source));
    RETURN_IF_FAILED(nameArgument(DstFilename, m_dstFilename, destination));
    return (m_engine.transfers().*transfer)(source, destination);
}

HRESULT CFTP::GetFile(const Variant* SrcFilename, const Variant* DstFilename)
{
    return twoNameTransfer(SrcFilename, DstFilename, &ftp::TransferEngine::getFile);
}

HRESULT CFTP::ResumeGetFile(const Variant* SrcFilename, const Variant* DstFilename)
{
    return twoNameTransfer(SrcFilename, DstFilename, &ftp::TransferEngine::resumeGetFile);
}

HRESULT CFTP::PutFile(const Variant* SrcFilename, const Variant* DstFilename)
{
    return twoNameTransfer(SrcFilename, DstFilename, &ftp::TransferEngine::putFile);
}

HRESULT CFTP::ResumePutFile(const Variant* SrcFilename, const Variant* DstFilename)
{
    return twoNameTransfer(SrcFilename, DstFilename, &ftp::TransferEngine::resumePutFile);
}

HRESULT CFTP::Append(const Variant* SrcFilename, const Variant* DstFilename)
{
    return twoNameTransfer(SrcFilename, DstFilename, &ftp::TransferEngine::append);
}

HRESULT CFTP::PutUniqueFile(const Variant* SrcFilename)
{
    QString local;
    RETURN_IF_FAILED(nameArgument(SrcFilename, m_srcFilename, local));
    return m_engine.transfers().putUniqueFile(local);
}

// Only forwards to the engine; the high-level FtpAbort is what waits for the end.
HRESULT CFTP::Abort()
{
    return m_engine.abort();
}

// Events of the transfers

void CFTP::Events::dirItem(const QByteArray& line)
{
    m_owner.fire(DISPID_FTPEVENTS_DIRITEM, {Variant(ftp::listingText(line))});
}

void CFTP::Events::progress(const QString& file, long byteStart, long byteEnd)
{
    // The positions are narrowed to 32 bits for the event's arguments.
    m_owner.fire(DISPID_FTPEVENTS_PROGRESS,
                 {Variant(file), Variant(std::int32_t(byteStart)), Variant(std::int32_t(byteEnd))});
}

// Size of one listing line by the object's parser; false when there is no parser or it cannot read
// the line or its size, leaving size untouched.
bool CFTP::Events::listingSize(const QByteArray& line, std::int64_t& size)
{
    if (!m_owner.m_parser || FAILED(m_owner.m_parser->put_DirItem(ftp::listingText(line)))) return false;
    LONG value = 0;
    if (FAILED(m_owner.m_parser->get_Size(&value))) return false;
    // A value of -1 from the parser becomes 4294967295 here, not a negative size.
    size = std::int64_t(std::uint32_t(value)); // the parser's 32 bits, unsigned
    return true;
}
