#pragma once
// Unpacking of the update package: every entry of a zip archive below one folder, never outside
// it. Paths are narrow Windows-form texts in the ANSI code page.
#include <minizip/unzip.h>

#include <string>

namespace upgrader {

// True when every entry was written (also for an archive without entries); false when the archive
// cannot be opened or an entry is refused or fails. Entries after a failed one are not written.
bool unzipToFolder(const std::string& archivePath, const std::string& targetFolder);

// Writes the archive's current entry below the folder (which ends with "\"). Refused: names that
// begin with a separator, hold ":" or a ".." part, and names that reach a link (a link where a
// folder or the file would go) on the way; nothing is written through a link.
bool extractCurrentEntry(unzFile archive, const std::string& targetFolder);

}  // namespace upgrader
