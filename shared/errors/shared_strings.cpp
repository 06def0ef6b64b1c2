#include "shared/errors/shared_strings.h"

namespace {
const VykStringEntry kSharedStrings[] = {
    {119, "Unable to register component category"},
    {120, "Unable to create the component category manager."},
    {121, "Unable to register component in the specified component category"},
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
    {7230, "The details for the error code shown have not been found."},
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
    {7245, "Function called unexpectedly."},
    {7246,
     "Insufficient memory.\nIf closing other programs fails to fix the problem then restart your computer."},
    {7247, "An invalid argument was passed to a function."},
    {7248, "Function failed."},
    {7249, "A program file is missing or the registry is corrupt. Re-install the VYK program."},
    {7250, "A null pointer was passed to a function."},
    {7252, "The file specified cannot be found. Check that it has not been renamed, deleted or moved and "
           "check security permissions."},
    {7253, "The Log File has failed to be opened before trying to log an event."},
    {7254, "There is no Log File path set. "},
    {7255, "The system is unable to log to the \"Event Viewer\" unless you are running in Windows NT or "
           "Windows 2000."},
    {7256, "The current Windows theme causes VYK Velm to display incorrectly. For VYK Velm to display "
           "correctly use the \"Windows Classic\" theme."},
    {24577, "No audio specified."},
    {24578, "Unable to load or save audio.  Check that the correct protocol is being used (file:// or ftp:// "
            "or tape://). Also check that the source file exists. If this error occurred while attempting to "
            "save audio, check that the destination folder exists and can be written to."},
    {24579, "The loaded audio is not VYK Velm format and cannot be saved."},
    {24580, "Audio source could not be cloned."},
    {24581, "Parameter has not been specified."},
    {24596, "Buffering"},
    {24597, "End of audio range."},
    {24598, "There is an audio problem.  It is likely that the sound file is corrupt."},
    {24606, "File does not match audio specification."},
    {24607, "Specified audio files could not be found."},
    {24608, "No wave format found in file."},
    {24616, "Time or date is outside allowable range."},
    {24626, "Audio source specified is not valid."},
    {24676, "A save operation is already in progress."},
    {24677, "There is no save operation in progress."},
    {24678, "The save destination has not been specified."},
    {24679, "Location name is not valid. It must not be longer than 28 characters."},
    {24687, "Not all audio in range is available."},
    {24696, "Some of the audio already exists at this destination."},
    {57344, "VYK Velm"},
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

std::span<const VykStringEntry> SharedStringEntries()
{
    return kSharedStrings;
}
