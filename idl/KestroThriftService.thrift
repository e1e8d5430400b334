// The protocol between the full backup engine (client) and the change-journal service usnwatch
// (server) on the loopback interface. Texts are in the system ANSI code page.
namespace cpp KestroThriftService

// One change record of a volume's journal.
struct KestroBackupNode {
  1: i64 localId,
  2: i64 localParent,
  3: i32 fileAttribute,
  4: string path,
  5: i64 mtime,
  6: i64 size,
  7: i32 reason
}

service KestroThriftService {
  i32 CreateBackup(1: string root),
  i64 GetNextUSN(1: string root),
  list<KestroBackupNode> GetBackupNode(1: string root, 2: i64 lastusn),
  string GetFullPathByFileId(1: string disk, 2: i64 id),
  void SetMFTMaxSize(1: string root, 2: i64 maxsize)
}
