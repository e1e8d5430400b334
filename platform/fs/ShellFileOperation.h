#pragma once
// SHFileOperationW: the shell's copy and deletion of files and whole folders, without any dialog
// (there is no shell to ask the user here). FO_COPY and FO_DELETE are offered; the other
// operations answer 120.
//
// FO_DELETE takes pFrom alone. With FOF_ALLOWUNDO each source goes into the user's trash folder
// (ZIVRA_TRASH, else $XDG_DATA_HOME/Trash, else ~/.local/share/Trash) in the desktop's shared
// layout: the entry under "files" with a free name ("name", "name.2", ...) and a record of where it
// came from and when under "info", so the desktop's trash can put it back; without it the source is
// removed for good. A source that does not exist stops the call with 2 before anything is touched.
//
// pFrom is a list of paths, each ended by a NUL and the list by a second NUL; the last part of a
// path may hold the wildcards * and ?. pTo is one path (FOF_MULTIDESTFILES is not offered: 87).
// One source path copies onto pTo itself when pTo does not exist (a file under that name, or a
// folder whose content becomes the new folder's) and into it when pTo is an existing folder; several
// sources (or a wildcard) always go into the folder pTo. Missing folders are created on the way
// (FOF_NOCONFIRMMKDIR is implied: nobody can be asked). Existing files are replaced only with
// FOF_NOCONFIRMATION; without it the copy stops with 80 at the first file that exists.
// Links met inside a copied folder are not followed: a link to a folder becomes the same link in
// the copy, a link to a file is copied as the file it names. The answer is 0 or the Win32 error
// of the first step that failed (the copy stops there); fAnyOperationsAborted is then TRUE.
#include "platform/Export.h"
#include "platform/win/WinTypes.h"

#define FO_MOVE 0x0001u
#define FO_COPY 0x0002u
#define FO_DELETE 0x0003u
#define FO_RENAME 0x0004u

#define FOF_MULTIDESTFILES 0x0001u
#define FOF_CONFIRMMOUSE 0x0002u
#define FOF_SILENT 0x0004u
#define FOF_RENAMEONCOLLISION 0x0008u
#define FOF_NOCONFIRMATION 0x0010u
#define FOF_WANTMAPPINGHANDLE 0x0020u
#define FOF_ALLOWUNDO 0x0040u
#define FOF_FILESONLY 0x0080u
#define FOF_SIMPLEPROGRESS 0x0100u
#define FOF_NOCONFIRMMKDIR 0x0200u
#define FOF_NOERRORUI 0x0400u

typedef WORD FILEOP_FLAGS;

struct SHFILEOPSTRUCTW {
    HANDLE hwnd;
    UINT wFunc;
    LPCWSTR pFrom;
    LPCWSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};
typedef SHFILEOPSTRUCTW* LPSHFILEOPSTRUCTW;

ZPLAT_API int SHFileOperationW(LPSHFILEOPSTRUCTW operation);
