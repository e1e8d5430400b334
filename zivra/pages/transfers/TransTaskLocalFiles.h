#pragma once
// The local side of transfer rows: where a row's local copy is, moving it to the trash only from
// inside its own folder, showing an item in the file manager and opening a finished download.
// Names in rows come from the server (a download's name) and are outside input: a name is always
// one component of its folder, never a way out of it.
#include <string>

namespace Vessa {

// The folder and the name joined: directly after a drive root given with its separator ("C:\"),
// else with a backslash (also after "C:" alone). False, and nothing joined, for a name that is no
// single local name (empty, ".", "..", holding a separator, a colon or a control character).
bool joinLocalName(const std::wstring& folder, const std::wstring& name, std::wstring& joined);

// Whether the folder (with "." and ".." applied) is a cache folder of the open-file action: a
// direct child of the user's temporary folder whose name begins "zivraCache_".
bool isZivraCacheFolder(const std::wstring& folder);

// The local copy a row's deletion moves to the trash: a folder's own folder; for a file its
// partial file (name + ".tmp") while it runs, else the file itself; for a file in a cache folder
// that whole folder. False when the name is no single local name or the folder cannot be
// normalised: then nothing may be moved.
bool localCopyOf(const std::wstring& folder, const std::wstring& name, int fileType, bool partialFile,
                 std::wstring& path);

// Whether a file could run as a program or script when opened: by its extension or an execute bit.
bool isRunnableFile(const std::wstring& path);

// Shows the item selected in its folder in the file manager.
void showInFileManager(const std::wstring& path);

// Opens a finished download read-only: the file gets the read-only attribute, then it is opened
// with the user's opener, or, when it could run as a program, its folder is shown instead. False
// (nothing opened) when the attributes cannot be read or set.
bool openDownloadedFile(const std::wstring& path);

}  // namespace Vessa
