// The suite's help: one HTML page of our own per help file the programs name, in the "help" folder beside
// the programs, with an anchor per context id ("#context-<decimal id>").
//
// A help file comes as the callers have it (a folder and a name, or a whole path); only the file-name part
// counts, compared without regard to case, without a help window type after ">". Names that are not ours,
// empty names, URLs and text with control characters are refused: help files also arrive in events from other
// components.
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace platform::ui {

// The page file name (in the help folder) for a help file, or nothing when the name is not one of ours.
std::optional<QString> helpPageName(const QString& helpFile);

// The URL of the page and anchor for a help file and context id; context 0 opens the page's top. Nothing
// when the help file is refused. `helpFolder` empty: the "help" folder beside the running program.
std::optional<QUrl> helpPageUrl(const QString& helpFile, std::uint32_t contextId,
                                const QString& helpFolder = QString());

// The folder that holds the help pages of the running program.
QString defaultHelpFolder();

} // namespace platform::ui
