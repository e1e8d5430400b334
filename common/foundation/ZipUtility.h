#pragma once
// The zip writer of the system (rolled logs, collected logs) and the zipping of rolled-over log
// files. Paths are narrow Windows-form texts in the ANSI code page.
#include <minizip/zip.h>

#include <string>

#include "common/foundation/FoundationExport.h"

// The file functions of minizip over the platform's file calls (Windows-form paths), for readers
// and writers of archives.
FOUNDATION_API zlib_filefunc64_def platformFileFunctions();

// False for an empty path, else whether the path exists.
FOUNDATION_API bool fileExists(const std::string& path);

// Writes a new archive of a file or a whole folder tree (the folder itself is the first entry),
// readable and writable by its owner alone from the start; a link in its place is refused.
// 1 when the archive was written whole, else 0.
FOUNDATION_API int createZipArchive(const std::string& sourcePath, const std::string& archivePath,
                                    bool utf8Names);

// Adds everything that the search pattern matches, folders with all they hold, under the entry
// prefix. False at the first failure or when nothing matches.
FOUNDATION_API bool addFolderToZip(zipFile archive, const std::string& entryPrefix,
                                   const std::string& pattern, bool utf8Names);

// Adds one file (or a folder entry without data) under the entry name, deflated at level 9.
FOUNDATION_API bool addFileToZip(zipFile archive, const std::string& entryName, const std::string& path,
                                 bool utf8Names);

// Turns every plain backup of the log file (name.1 ... name.N, numbers padded to the width) into
// an archive, oldest first, each becoming name.1.zip and pushing the earlier archives up by one.
// A backup is removed only once its archive is complete and in place; the first failure ends the run
// and, when failure is given, is described there (empty when the run went through).
FOUNDATION_API void zipRolledLogs(unsigned maxBackupIndex, unsigned short indexWidth,
                                  const std::string& logFileName, std::string* failure = nullptr);
