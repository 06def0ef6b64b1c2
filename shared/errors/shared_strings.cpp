/*
 * Supplies the shared English message texts as one compiled-in table of ids and UTF-8 texts.
 * ModuleResources::Init appends it after a module's own table. BuildErrorText reaches its entries
 * through the fixed texts of common results and through the runs of SharedTextIdOf.
 */
#include "shared/errors/shared_strings.h"

namespace {
// Lookups go by id only, so several ids carry the same text, one for each message id that maps
// onto them. For example, message id 0x4092 falls in the run from 0x4090 and reaches 57377 + 2 =
// 57379. While a loader is switched to a language library, this table is not consulted through
// that loader, so an id the library lacks gives empty text there. Texts use "\n" where the box
// should break the line.
const VykStringEntry kSharedStrings[] = {
    {IDS_CATEGORY_REGISTER_FAILED, "Unable to register component category"},
    {IDS_CATEGORY_MANAGER_FAILED, "Unable to create the component category manager."},
    {IDS_CATEGORY_IMPLEMENTER_FAILED, "Unable to register component in the specified component category"},
    {257, "Audio not found.  One or more files from the loaded audio may have been deleted."},
    {258,
     "Insufficient memory.  If closing other programs does not fix the problem then restart your computer."},
    {259, "There is an audio problem.  Check the disk has not been ejected, check the network connection and "
          "check for file deletions."},
    {260, "Unable to close audio file.  It is most likely that the sound file is corrupt."},
    {261,
     "There is a problem with audio.  Check the disk has not been ejected and/or check network connections."},
    {262, "There is a problem with audio.  Check the disk has not been ejected and/or check network "
          "connections.  One or more sound files may have been deleted."},
    {263, "There is a problem with audio.  Check the disk has not been ejected and/or check network "
          "connections.  One or more sound files may have been deleted."},
    {264, "Unable to expand audio file.  You are probably low on disk space."},
    {265, "There is a problem with audio.  The recording is most likely corrupt."},
    {266, "There is an audio problem.  It is most likely that a sound file has been corrupted."},
    {267, "Path to audio file not found.  Re-open the audio."},
    {268, "Access denied.  Check security permissions."},
    {269, "Sharing violation. File is already in use.  Try again later."},
    {270, "Network is not responding."},
    {271, "Too many open files.  If closing other programs fails to fix the problem then restart the VYK "
          "program."},
    {272, "There is an audio problem.  The audio file is most likely corrupt."},
    {7221, "There is a problem with audio.  If restarting the VYK program fails to fix the problem restart "
           "your computer."},
    {7222,
     "Insufficient memory.  If closing other programs does not fix the problem then restart your computer."},
    {7223, "The ACM Stream Coverter has failed to be created."},
    {7224, "The MPEG Stream Converter has failed to be created."},
    {7225, "The number of channels passed in is not equal to the number of channels this function has been "
           "set up to handle."},
    {7226, "There is a problem with audio.  If restarting the VYK program fails to fix the problem restart "
           "your computer."},
    {7227, "There is an audio problem.  It is most likely that the required CODEC is missing or disabled.  "
           "Try re-installing the VYK program."},
    {7228, "The Wave Converter has failed to create a Wave De-Interleave object."},
    {7229, "There is an audio problem.  It is most likely that the required CODEC is missing or disabled.  "
           "Try re-installing the VYK program."},
    {IDS_ERROR_DETAILS_NOT_FOUND, "The details for the error code shown have not been found."},
    {7232, "There is a problem with audio.  If restarting the VYK program fails to fix the problem restart "
           "your computer."},
    {7233, "A file failed to be opened.  Check your security permissions on the recordings folder."},
    {7234, "A file failed to be written to."},
    {7235, "A file failed to be read. Check your security permissions on the recordings folder."},
    {7236, "The file is already open.  Close other programs and check to see if other users may have the "
           "required sound files open in another program."},
    {7237, "VYK Velm has found a corrupt file."},
    {7238, "There is an invalid format in a file."},
    {7239, "A file has failed to be created."},
    {7240, "The file name is too long.  The combined path name and sound file name exceeds 256 characters.  "
           "Run the Settings Wizard and choose a Recordings folder with a shorter path name."},
    {7241, "There is a problem with audio.  Check that the recordings folder has not been renamed, deleted "
           "or moved and check security permissions."},
    {7242, "The recordings folder is Read-Only.  Check your security permissions on the recordings folder."},
    {7243, "The Media type is Read/Write."},
    {7244, "The Media type is unknown."},
    {IDS_ERROR_UNEXPECTED, "Function called unexpectedly."},
    {IDS_ERROR_OUTOFMEMORY,
     "Insufficient memory.\nIf closing other programs fails to fix the problem then restart your computer."},
    {IDS_ERROR_INVALIDARG, "An invalid argument was passed to a function."},
    {IDS_ERROR_FAIL, "Function failed."},
    {IDS_ERROR_NOT_REGISTERED,
     "A program file is missing or the registry is corrupt. Re-install the VYK program."},
    {IDS_ERROR_POINTER, "A null pointer was passed to a function."},
    {IDS_ERROR_FILE_NOT_FOUND,
     "The file specified cannot be found. Check that it has not been renamed, deleted or moved and "
     "check security permissions."},
    {7253, "The Log File has failed to be opened before trying to log an event."},
    {7254, "There is no Log File path set. "},
    {7255, "The system is unable to log to the \"Event Viewer\" unless you are running in Windows NT or "
           "Windows 2000."},
    {7256, "The current Windows theme causes VYK Velm to display incorrectly. For VYK Velm to display "
           "correctly use the \"Windows Classic\" theme."},
    {VYK_NO_AUDIO, "No audio specified."},
    {VYK_UNSUPPORTED_PROTOCOL,
     "Unable to load or save audio.  Check that the correct protocol is being used (file:// or ftp:// "
     "or tape://). Also check that the source file exists. If this error occurred while attempting to "
     "save audio, check that the destination folder exists and can be written to."},
    {VYK_NOT_VELM_FORMAT, "The loaded audio is not VYK Velm format and cannot be saved."},
    {VYK_CLONE_FAILED, "Audio source could not be cloned."},
    {VYK_NO_PARAMETER, "Parameter has not been specified."},
    {VYK_BUFFERING, "Buffering"},
    {VYK_END_OF_RANGE, "End of audio range."},
    {VYK_AUDIO_CORRUPT, "There is an audio problem.  It is likely that the sound file is corrupt."},
    {VYK_FILE_MISMATCH, "File does not match audio specification."},
    {VYK_FILES_NOT_FOUND, "Specified audio files could not be found."},
    {VYK_NO_WAVE_FORMAT, "No wave format found in file."},
    {VYK_TIME_OUT_OF_RANGE, "Time or date is outside allowable range."},
    {VYK_INVALID_SOURCE, "Audio source specified is not valid."},
    {VYK_SAVE_IN_PROGRESS, "A save operation is already in progress."},
    {VYK_NO_SAVE_IN_PROGRESS, "There is no save operation in progress."},
    {VYK_NO_SAVE_DESTINATION, "The save destination has not been specified."},
    {VYK_INVALID_LOCATION_NAME, "Location name is not valid. It must not be longer than 28 characters."},
    {VYK_RANGE_NOT_AVAILABLE, "Not all audio in range is available."},
    {VYK_AUDIO_EXISTS, "Some of the audio already exists at this destination."},
    {IDS_PRODUCT_CAPTION, "VYK Velm"},
    {57345, "The account running this application does not have sufficient access to query a sharepoint. "
            "Please run the application as a standard/power user or better."},
    {57346, "Internal error, or insufficient memory available. If restarting the application does not fix "
            "the problem, then restart the machine."},
    {57347, "."},
    {57348, "Insufficient memory. If restarting the application does not fix the problem, then restart the "
            "machine."},
    {57349,
     "Internal error. If restarting the application does not fix the problem, then restart the machine."},
    {57350, "The account running this application does not have sufficient access to unshare a sharepoint. "
            "Please run the application as a standard/power user or better."},
    {57351, "Insufficient memory. If restarting the application does not fix the problem, then restart the "
            "machine."},
    {57352, "Unable to remove a sharepoint because the sharepoint was not found. If this error occurred "
            "while attempting to create a new sharepoint, then restart the machine."},
    {57353,
     "Internal error. If restarting the application does not fix the problem, then restart the machine."},
    {57354, "The account running this application does not have sufficient access to create a sharepoint. "
            "Please run the application as a standard/power user or better."},
    {57355,
     "Internal error. If restarting the application does not fix the problem, then restart the machine."},
    {57356,
     "Unable to create a sharepoint because the machine already has a share of that name. If removing the "
     "existing share and restarting the application does not fix the problem, then restart the machine."},
    {57357, "Unable to create a sharepoint because the folder to be shared is invalid. If restarting the "
            "application does not fix the problem, then restart the machine."},
    {57358, "IDS_COMMON_SHAREPOINT_ERROR_ADD_REDIRECTEDPATH"},
    {57359, "Unable to create a sharepoint because the share name is invalid. Please retry with a valid "
            "share name."},
    {57360, "The CD volume cannot be locked for finalising because another application has open file handles "
            "to it.\n(LockUnlockFileSystem() failed)"},
    {57361, "The CD writer has no readable media inserted or is open."},
    {57362, "The archive drive is not supported by DirectCD. Change the archive location."},
    {57363, "An operation could not be executed because the currently inserted CD-R/RW media is blank."},
    {57364, "The session cannot be closed by DirectCD. The disc may be damaged or the wrong type. "
            "(CloseSession() failed)."},
    {57365, "The drive tray cannot be locked or unlocked. Is the hardware working "
            "properly?\n(LockUnlockTray() failed)."},
    {57366, "The CD can't be made writeable by DirectCD.\nThe media currently inserted may be the wrong "
            "type\n(eg. read-only disc, Audio CD), or may be damaged.\n(FormatDisc() failed)."},
    {57367, "The CD drive cannot be locked for formatting because another process has locked the drive or is "
            "reading/writing files on the inserted CD.\n(ReserveUnitBlockFileSystemLockTray() failed)."},
    {57368, "The data written to the disc in previous sessions cannot be scanned.\nMaking the disc writeable "
            "will lose this information.\n(ScanISOAndBuildTree() failed)."},
    {57369, "Can't open the drive tray.\nHas it been properly unlocked before attempting to eject?"},
    {57370, "The CDUDFLIB.DLL file has failed to initialise. CD-R/RW discs cannot be used."},
    {57371, "A DLL entrypoint that is required is inaccessible."},
    {57372, "Unknown error. If restarting the machine fails to fix the problem, contact your system "
            "administrator or uninstall and reinstall VYK Velm."},
    {57373, "Unable to play audio. If restarting the machine fails to fix the problem, contact your system "
            "administrator."},
    {57374, "Unknown error. If restarting the machine fails to fix the problem, contact your system "
            "administrator or uninstall and reinstall VYK Velm."},
    {57375, "Unable to play the current audio. The audio has either been corrupted, or was not recorded by "
            "VYK Velm."},
    {57376, "Unknown error. If restarting the machine fails to fix the problem, contact your system "
            "administrator or uninstall and reinstall VYK Velm."},
    {57377, "Unknown error. If restarting the machine fails to fix the problem, contact your system "
            "administrator or uninstall and reinstall VYK Velm."},
    {57378, "You are attempting to record in an unsupported or invalid format. Please run the Settings "
            "Wizard. If the problem persists, please uninstall and reinstall VYK Velm."},
    {57379, "There was a recording problem. If restarting the machine fails to fix the problem, contact your "
            "system administrator or run the Settings Wizard or uninstall and reinstall VYK Velm."},
    {57380, "Unknown error. If restarting the machine fails to fix the problem, contact your system "
            "administrator or uninstall and reinstall VYK Velm."},
    {57381, "Unknown error. If restarting the machine fails to fix the problem, contact your system "
            "administrator or uninstall and reinstall VYK Velm."},
    {57382, "There was a recording problem. If restarting the machine fails to fix the problem, contact your "
            "system administrator or uninstall and reinstall VYK Velm."},
    {57383, "There is not enough memory to record the current audio. If restarting the machine fails to fix "
            "the problem, contact your system administrator."},
    {57384, "There was a recording problem. If restarting the machine fails to fix the problem, contact your "
            "system administrator or run the Settings Wizard or uninstall and reinstall VYK Velm."},
    {57385, "There was a recording problem. If restarting the machine fails to fix the problem, contact your "
            "system administrator or run the Settings Wizard or uninstall and reinstall VYK Velm."},
    {57386, "Unknown error. If restarting the machine fails to fix the problem, contact your system "
            "administrator or uninstall and reinstall VYK Velm."},
    {57387, "Unable to verify that the recently formatted CD is writeable."},
    {57388, "The recently formatted disc is probably unusable. VYK Velm failed to verify that the format "
            "succeeded."},
};
} // namespace

// The span covers the whole static array, so it stays valid for the life of the program and copies
// no text.
std::span<const VykStringEntry> SharedStringEntries()
{
    // A new entry is picked up here with no other change, but a text meant for a message id also
    // needs that id inside a run of SharedTextIdOf.
    return kSharedStrings;
}
