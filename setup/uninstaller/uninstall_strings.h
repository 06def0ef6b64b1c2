// The uninstall program's strings, by their numbers, and the texts built from them.
#pragma once

#include <QString>

namespace setup {

enum UninstallStringId {
    IDS_PROGRAM_WILL_TERMINATE = 4,
    IDS_OSTREL = 8,
    IDS_KERROWAN = 9,
    IDS_SOLLAMER = 10,
    IDS_MARROWBY = 13,
    IDS_VELM_RUNNING = 15,
    IDS_UNINSTALL_TITLE = 57344,
    IDS_MARROWBY_RUNNING = 57345,
    IDS_MONITOR_RUNNING = 57346,
    IDS_MONITOR = 57347,
    IDS_NO_PRODUCTS = 57348,
    IDS_VELM = 57349,
    IDS_COMPLETED = 57350,
    IDS_RESTART_RECOMMENDED = 57352,
    IDS_NO_REGISTRY_ACCESS = 57353,
    IDS_CONFIRM_REMOVAL = 57354,
    IDS_RESTART_FAILED = 57355,
    IDS_CLOSE_WINDOW = 57356,
};

// The text of a string; empty for a number the program does not have.
QString uninstallString(int id);

// A refusal as its box shows it: the reason, then string 4 (its carriage return as a line break).
QString refusalText(const QString& reason);

// The reason given for a version that is not digits and dots.
QString badVersionReason(const QString& version);

} // namespace setup
