/*
 * Supplies the library's built-in texts: a constant table of id and text pairs is handed to the
 * module's resources on first use, and every string request afterwards goes through the module's
 * resource instance. Ids follow the header's scheme, so a state's text sits at 1000 plus the state
 * and an error's text at the error code itself. Registration and lookup may run on any thread;
 * std::call_once makes the registration happen once even when the first requests race.
 */
#include "ftp/base/ftp_strings.h"

#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

// Each pair gives an id and its default text; the block comments split the table into states,
// property pages, socket errors, server replies (20000 plus the reply code, so reply 550 is id
// 20550) and the object's own errors. The texts of 20616 and 20617 carry %1 to %4, which by their
// wording take the server, the line cap, the megabyte cap and the per-line kilobyte cap in that
// order; the page prompts carry %s instead.
constexpr VykStringEntry entries[] = {
    {IDS_FTP_NO_ERROR, "No error."},
    {380, "Invalid Property Value."},
    // The states (1000 + StatesEnum; 1000 stands for any other value).
    {IDS_FTP_STATE_BASE, "Invalid state"},
    {1001, "Not connected"},
    {1002, "Connected - idle"},
    {1003, "Connecting to server"},
    {1004, "User name sent"},
    {1005, "Password sent"},
    {1006, "Account sent"},
    {1007, "Disconnecting"},
    {1008, "Reading data"},
    {1009, "Sending data"},
    {1010, "Preallocating file"},
    {1011, "Creating directory"},
    {1012, "Changing directory"},
    {1013, "Deleting file"},
    {1014, "Deleting directory"},
    {1015, "Getting current directory name"},
    {1016, "Opening data socket"},
    {1017, "Data socket opened"},
    {1018, "Getting directory list"},
    {1019, "Getting file"},
    {1020, "Putting file"},
    {1021, "Rename From sent"},
    {1022, "Rename To sent"},
    {1023, "Aborting"},
    {1024, "Type sent"},
    {1025, "Executing quote command"},
    {1026, "Resume command sent"},
    {1027, "Resume command sent"},
    {1028, "Processing"},
    {IDS_FTPPARSER_PARSE_ERROR, "Error parsing directory item."},
    // The property pages.
    {IDS_FTP_CONNECTIONS_PAGE_TITLE, "Add/Modify FTP Locations"},
    {IDS_FTP_ACCOUNT_PAGE_TITLE, "FTP Accounts"},
    {IDS_FTP_PASSWORD_MISMATCH, "The password confirmation does not match."},
    {IDS_FTP_CHANGE_PASSWORD, "Change Password"},
    {IDS_FTP_USER_EXISTS, "This user already exists. Please enter a new user name."},
    {IDS_FTP_CONFIRM, "Confirm"},
    {IDS_FTP_DELETE_USER, "Are you sure you want to delete user %s?"},
    {IDS_FTP_DELETE_SITE, "Are you sure you want to delete site %s?"},
    // Socket errors.
    {10004, "System level interrupt interrupted socket operation."},
    {10009, "Generic error for invalid format, bad format."},
    {10013, "Generic error for access violation."},
    {10014, "Generic error for fault."},
    {10022, "Generic error for invalid format, entry, etc."},
    {10024, "Generic error for file error."},
    {10025, "The IP address provided is not valid or the host specified by the IP does not exist."},
    {10038, "Invalid socket or not connected to remote."},
    {10048, "The specified address is already in use."},
    {10049, "The specified address is not available."},
    {10050, "The connected network is not available."},
    {10051, "The connected network is not reachable."},
    {10052, "The connected network connection has been reset."},
    {10053, "The current connection has been aborted by the network or intermediate services."},
    {10054, "The current socket connection has been reset."},
    {10057, "The current socket has not been connected."},
    {10058, "The connection has been shutdown."},
    {10060, "The current connection has timedout."},
    {10061, "The requested connection has been refused by the remote host."},
    {10063, "Specified host name is too long."},
    {10064, "Remote host is currently unavailable."},
    {10065, "Remote host is currently unreachable. "},
    {10091, "Remote system is not ready."},
    {10092, "Current socket version not supported by application."},
    {10093, "Socket API is not initialized."},
    {10101, "Socket has been disconnected."},
    {11001, "Remote host not found."},
    // Server replies (20000 + the reply code).
    {20200, "Command okay."},
    {20202, "Command not implemented superfluous at this site."},
    {20211, "System status or system help reply."},
    {20212, "Directory status."},
    {20213, "File status."},
    {20214, "Help message."},
    {20215, "NAME system type."},
    {20220, "Service ready for new user."},
    {20221, "Service closing control connection."},
    {20225, "Data connection open; no transfer in progress."},
    {20226, "Closing data connection."},
    {20227, "Entering Passive Mode (h1h2h3h4p1p2)."},
    {20230, "User logged in proceed."},
    {20250, "Requested file action okay completed."},
    {20257, "PATHNAME created."},
    {20331, "User name okay need password."},
    {20332, "Need account for login."},
    {20350, "Requested file action pending further information."},
    {20421, "Service not available closing control connection."},
    {20425, "Can't open data connection."},
    {20426, "Connection closed; transfer aborted."},
    {20450, "Requested file action not taken. File unavailable (e.g. file busy)."},
    {20451, "Requested action aborted: local error in processing."},
    {20452, "Requested action not taken. Insufficient storage space in system."},
    {20500, "Syntax error command unrecognized."},
    {20501, "Syntax error in parameters or arguments."},
    {20502, "Command not implemented."},
    {20503, "Bad sequence of commands."},
    {20504, "Command not implemented for that parameter."},
    {20530, "Unable to log in. Check user name and password are correct."},
    {20532, "Need account for storing files."},
    {20550, "Requested action not taken. File unavailable (e.g. file not found no access)."},
    {20551, "Requested action aborted: page type unknown."},
    {20552,
     "Requested file action aborted.  Exceeded storage allocation (for current directory or dataset)."},
    {20553, "Requested action not taken. File name not allowed."},
    // The object's own errors (FTPErrorsEnum).
    {20600, "Internal control state error."},
    {20601, "Unexpected server response."},
    {20602, "Already connected to server."},
    {20603, "Busy executing command."},
    {20604, "Can't change property while connected to server."},
    {20605, "Operation timed out."},
    {20606, "Invalid user name."},
    {20607, "Invalid password."},
    {20608, "Could not open file."},
    {20609, "Cannot switch stacks while connected to server."},
    {20610, "Could not seek into file."},
    {20611, "FTP Directory parser could not be created"},
    {20612, "File not found."},
    {20613, "Unexpected request."},
    {20614, "Unable to write data to disk."},
    {20615, "Unable to read data from disk."},
    {20616,
     "The listing sent by %1 is longer than this client accepts (at most %2 lines and %3 MB, each line at "
     "most %4 KB); it was refused."},
    {20617, "A reply sent by %1 is longer than this client accepts (at most %2 lines and %3 MB, each line at "
            "most %4 KB); the connection was closed."},
};

} // namespace

// Registers the table with the module's resources once per process; every later call only checks
// the flag.
void InitFtpStrings()
{
    // If Init throws, std::call_once leaves the flag unset and the next call tries again; callers
    // that arrive while the first is still running block until it returns, so none reads a
    // half-registered table.
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

// Returns the text for an id from whatever the module's resource instance holds at the time of the
// call, not from the entries array directly.
QString FtpString(UINT id)
{
    // Calling the initializer here lets FtpString be the first call into the library with no
    // separate setup step; after the first time it costs only the call_once check.
    InitFtpStrings();
    // The lookup locks inside the module's resources, so no lock is taken here.
    return TheModuleResources().InstanceString(id);
}
