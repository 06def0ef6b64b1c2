#include "savers/disk/save_to_disk_strings.h"

#include "interfaces/vyk_error_codes.h"

#include <QHash>

HRESULT SaveToDiskError(LONG code)
{
    return MakeVykError(FACILITY_VYK_SAVERS, unsigned(code) & 0xFFFF);
}

QString SaveToDiskHelpFile()
{
    return QStringLiteral("Playback.hlp");
}

QString SaveToDiskErrorText(HRESULT error)
{
    if ((std::uint32_t(error) & 0xFFFF0000u) != (std::uint32_t(MakeVykError(FACILITY_VYK_SAVERS, 0))))
        return {};
    static const QHash<WORD, QString> texts{
        {VYK_NO_AUDIO, QStringLiteral("No audio specified.")},
        {VYK_UNSUPPORTED_PROTOCOL,
         QStringLiteral(
             "Unable to load or save audio.  Check that the correct protocol is being used (file:// or "
             "ftp:// or tape://). Also check that the source file exists. If this error occurred while "
             "attempting to save audio, check that the destination folder exists and can be written "
             "to.")},
        {VYK_NOT_VELM_FORMAT, QStringLiteral("The loaded audio is not VYK Velm format and cannot be saved.")},
        {VYK_INVALID_SOURCE, QStringLiteral("Audio source specified is not valid.")},
        {VYK_SAVE_IN_PROGRESS, QStringLiteral("A save operation is already in progress.")},
        {VYK_NO_SAVE_IN_PROGRESS, QStringLiteral("There is no save operation in progress.")},
        {VYK_NO_SAVE_DESTINATION, QStringLiteral("The save destination has not been specified.")},
        {VYK_INVALID_LOCATION_NAME,
         QStringLiteral("Location name is not valid. It must not be longer than 28 characters.")},
        {VYK_RANGE_NOT_AVAILABLE, QStringLiteral("Not all audio in range is available.")},
        {VYK_AUDIO_EXISTS, QStringLiteral("Some of the audio already exists at this destination.")},
        {VYK_SAVE_AUTORUN_FAILED, QStringLiteral("There was an error copying the AutoRun files to the CD.")},
        {21, QStringLiteral("Could not save. Insert disk in drive.")},
        {67, QStringLiteral("Save location not found. Check the network connection.")},
        {80, QStringLiteral("Save failure. A file of that name already exists in the save folder.")},
        {82, QStringLiteral("Save failure. Check permissions on save folder.")},
        {111, QStringLiteral("Save failure. Path is too long.")},
        {257,
         QStringLiteral("Audio not found.  One or more files from the loaded audio may have been deleted.")},
        {258, QStringLiteral(
                  "Insufficient memory.  If closing other programs does not fix the problem then restart "
                  "your computer.")},
        {259,
         QStringLiteral("There is an audio problem.  Check the disk has not been ejected, check the network "
                        "connection and check for file deletions.")},
        {260,
         QStringLiteral("Unable to close audio file.  It is most likely that the sound file is corrupt.")},
        {261,
         QStringLiteral("There is a problem with audio.  Check the disk has not been ejected and/or check "
                        "network connections.")},
        {262,
         QStringLiteral("There is a problem with audio.  Check the disk has not been ejected and/or check "
                        "network connections.  One or more sound files may have been deleted.")},
        {263,
         QStringLiteral("There is a problem with audio.  Check the disk has not been ejected and/or check "
                        "network connections.  One or more sound files may have been deleted.")},
        {264, QStringLiteral("Unable to expand audio file.  You are probably low on disk space.")},
        {265, QStringLiteral("There is a problem with audio.  The recording is most likely corrupt.")},
        {266, QStringLiteral(
                  "There is an audio problem.  It is most likely that a sound file has been corrupted.")},
        {267, QStringLiteral("Path to audio file not found.  Re-open the audio.")},
        {268, QStringLiteral("Access denied.  Check security permissions.")},
        {269, QStringLiteral("Sharing violation. File is already in use.  Try again later.")},
        {270, QStringLiteral("Network is not responding.")},
        {271, QStringLiteral(
                  "Too many open files.  If closing other programs fails to fix the problem then restart "
                  "the VYK program.")},
        {272, QStringLiteral("There is an audio problem.  The audio file is most likely corrupt.")},
        {VYK_SAVE_FOLDER_PROBLEM,
         QStringLiteral(
             "There is a problem with saving.  Check that the directory has not been renamed, deleted "
             "or moved and check security permissions.")},
    };
    return texts.value(WORD(std::uint32_t(error) & 0xFFFF));
}
