// CFTP's one-command operations: ALLO, CWD, CDUP, MKD, DELE, RMD, PWD, RNFR/RNTO, TYPE and a quoted command.
// Every argument is checked before anything is sent (ftp::checkArgument), so no name can add a command.
#include "ftp/object/ftp_object.h"

#include "ftp/connection/command_line.h"

namespace {

// The error code SendType raises for a VT_I2 that is neither type.
constexpr long kInvalidPropertyValue = 380;

} // namespace

HRESULT CFTP::command(long method, long state, const char* verb, const Variant* argument,
                      const QString& fallback)
{
    QString name;
    // The name is checked before the line is built, so a refused name sends nothing.
    RETURN_IF_FAILED(nameArgument(argument, fallback, name));
    return m_engine.sendCommand(method, state, StateConnected, ftp::commandLine(verb, name));
}

HRESULT CFTP::Allocate(const Variant* NumberOfBytes)
{
    long bytes = m_allocBytes;
    // A 16- or 32-bit integer argument wins; anything else, or none, sends AllocBytes, and a VT_I4
    // of 500 sends ALLO 500 followed by CRLF. A number needs no name check.
    if (NumberOfBytes && NumberOfBytes->vt() == VT_I2) bytes = NumberOfBytes->iVal();
    if (NumberOfBytes && NumberOfBytes->vt() == VT_I4) bytes = NumberOfBytes->lVal();
    return m_engine.sendCommand(FtpActionAllocate, StateAllocating, StateConnected,
                                "ALLO " + QByteArray::number(qlonglong(bytes)) + "\r\n");
}

HRESULT CFTP::ChangeDir(const Variant* Directory)
{
    QString directory;
    m_site->get_Directory(&directory);
    // With no string argument, CWD, MKD and RMD all use the site's Directory.
    return command(FtpActionChangeDir, StateChangingDir, "CWD", Directory, directory);
}

HRESULT CFTP::CreateDir(const Variant* Directory)
{
    QString directory;
    m_site->get_Directory(&directory);
    return command(FtpActionCreateDir, StateCreatingDir, "MKD", Directory, directory);
}

HRESULT CFTP::Delete(const Variant* DstFilename)
{
    // Without a string argument DELE uses the DstFilename property.
    return command(FtpActionDelete, StateDeleting, "DELE", DstFilename, m_dstFilename);
}

HRESULT CFTP::DeleteDir(const Variant* Directory)
{
    QString directory;
    m_site->get_Directory(&directory);
    return command(FtpActionDeleteDir, StateDeletingDir, "RMD", Directory, directory);
}

HRESULT CFTP::ParentDir()
{
    return m_engine.sendCommand(FtpActionParentDir, StateChangingDir, StateConnected, "CDUP\r\n");
}

HRESULT CFTP::GetCurrentDir()
{
    return m_engine.sendCommand(FtpActionGetCurrentDir, StateGettingCurrentDir, StateConnected, "PWD\r\n");
}

HRESULT CFTP::Rename(const Variant* SrcFilename, const Variant* DstFilename)
{
    QString from, to;
    RETURN_IF_FAILED(nameArgument(SrcFilename, m_srcFilename, from));
    RETURN_IF_FAILED(nameArgument(DstFilename, m_dstFilename, to));
    // Both names pass their checks before the RNTO line is stored on the engine or RNFR goes out,
    // so a refused name leaves nothing stored or sent.
    m_engine.setRenameLine(ftp::commandLine("RNTO", to));
    return m_engine.sendCommand(FtpActionRename, StateRenameFromSent, StateConnected,
                                ftp::commandLine("RNFR", from));
}

// VT_I2 0 or 1 names the type; another VT_I2 is refused; any other value sends the Type property's. The
// property itself stays as it is.
HRESULT CFTP::SendType(const Variant& Type)
{
    long type = m_engine.settings().type;
    if (Type.vt() == VT_I2) {
        if (Type.iVal() != FtpTypeAscii && Type.iVal() != FtpTypeBinary)
            return RaiseError(kInvalidPropertyValue);
        type = Type.iVal();
    }
    // typeLine builds the TYPE line for the chosen value.
    return m_engine.sendCommand(FtpActionSendType, StateSentType, StateConnected, m_engine.typeLine(type));
}

HRESULT CFTP::Quote(const Variant* Command)
{
    QString text;
    // A quoted command is checked as free text, not as a name.
    RETURN_IF_FAILED(nameArgument(Command, m_quoteCmd, text, ftp::ArgumentKind::Text));
    // ReadData is emptied first, so afterwards it holds only what the engine gathers after this
    // command.
    m_engine.clearReadData();
    return m_engine.sendCommand(FtpActionQuote, StateExecQuote, StateConnected, text.toUtf8() + "\r\n");
}

void CFTP::Events::currentDirectory(const QString& path)
{
    // The engine's reported directory becomes the site's Directory, the default that ChangeDir,
    // CreateDir and DeleteDir use later.
    m_owner.put_Directory(path);
}
