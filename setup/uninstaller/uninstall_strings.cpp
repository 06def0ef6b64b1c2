/*
 * Maps each numbered string to its fixed English text in a switch, returning an empty text for any
 * other number. It also builds two messages from them: a refusal gets the terminate notice
 * appended, and a bad version gets a quoted reason.
 */
#include "setup/uninstaller/uninstall_strings.h"

namespace setup {

QString uninstallString(int id)
{
    switch (id) {
    case IDS_PROGRAM_WILL_TERMINATE:
        // The leading carriage return marks the break before this notice; refusalText turns it
        // into a line break for the box.
        return QStringLiteral("\rThe uninstall program will terminate.");
    case IDS_OSTREL:
        return QStringLiteral("VYK Ostrel");
    case IDS_KERROWAN:
        return QStringLiteral("VYK Kerrowan");
    case IDS_SOLLAMER:
        return QStringLiteral("VYK Sollamer");
    case IDS_MARROWBY:
        return QStringLiteral("VYK Marrowby");
    case IDS_VELM_RUNNING:
        return QStringLiteral("VYK Velm is currently running.  Please quit VYK Velm before attempting to "
                              "uninstall.");
    case IDS_UNINSTALL_TITLE:
        return QStringLiteral("VYK Uninstall");
    case IDS_MARROWBY_RUNNING:
        return QStringLiteral("VYK Marrowby is currently running.  Please quit VYK Marrowby before "
                              "attempting to uninstall.");
    case IDS_MONITOR_RUNNING:
        return QStringLiteral("VYK Monitor is currently running.  Please quit VYK Monitor before attempting "
                              "to uninstall.");
    case IDS_MONITOR:
        return QStringLiteral("VYK Monitor");
    case IDS_NO_PRODUCTS:
        return QStringLiteral("No products to uninstall.");
    case IDS_VELM:
        return QStringLiteral("VYK Velm");
    case IDS_COMPLETED:
        return QStringLiteral("uninstall program completed successfully.");
    case IDS_RESTART_RECOMMENDED:
        return QStringLiteral("Some files are in use and could not be removed now; they will be removed the "
                              "next time you log in. It is strongly recommended that you restart your "
                              "computer to complete the uninstall.\n\nDo you want to restart your computer "
                              "now?");
    case IDS_NO_REGISTRY_ACCESS:
        return QStringLiteral("You need to have read write privilidges to registry");
    case IDS_CONFIRM_REMOVAL:
        return QStringLiteral("Are you sure you want to remove VYK Velm and all of its components? ");
    case IDS_RESTART_FAILED:
        return QStringLiteral("Uninstall could not restart your computer. Please restart manually.");
    case IDS_CLOSE_WINDOW:
        return QStringLiteral("VYK Uninstall : please press Alt+F4 to close this window\n");
    default:
        // Unknown numbers give an empty text, so a caller shows nothing rather than failing.
        return {};
    }
}

QString refusalText(const QString& reason)
{
    QString end = uninstallString(IDS_PROGRAM_WILL_TERMINATE);
    // With the replacement, "No products to uninstall." is followed by a new line and then the
    // terminate notice, rather than both sharing one line.
    end.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return reason + end;
}

QString badVersionReason(const QString& version)
{
    // The version is shown as given, inside quotes, after the first dash of the command line.
    return QStringLiteral("The version to uninstall must be digits and dots: \"%1\".").arg(version);
}

} // namespace setup
