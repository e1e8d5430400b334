// The add-in protocol between the running client (server relayhub) and the file-manager menu
// extension and the office and mail add-ins (clients) on the loopback interface. Texts are UTF-8.
// Field ids, wire types, names and the order of the operations are the contract with the clients:
// a failure travels inside a normal reply (a negative code, an empty value, a record with id -1).
namespace cpp VessaThriftService

// One file or folder, remote or local.
struct File_Node {
  1: i64 id,
  2: i64 parent,
  3: string name,
  // 0 folder, 1 file
  4: i32 type,
  5: i64 size,
  // copied unchanged from the file record
  6: i64 mtime,
  7: i64 ctime,
  8: i32 flags,
  // 0 an ordinary item, 1 a computer folder, 2 a disk folder
  9: i32 extraType
}

// One transfer group of the signed-in user's transfer manager.
struct TransTask_RootNode {
  1: string group,
  2: string source,
  3: string parent,
  4: string name,
  // type bits: 1 upload, 2 download, 16 mail add-in upload, 32 office add-in upload, 64 backup
  5: i32 type,
  6: i32 fileType,
  // 1 waiting, 2 running, 8 paused, 16 failed
  7: i32 status,
  8: i32 statusEx,
  9: i64 userId,
  // 1 the signed-in user, 2 a team space, 4 the owner of files shared with the user
  10: i32 userType,
  11: string userName,
  12: i32 priority,
  13: i64 size,
  14: i64 transedSize,
  15: i32 errorCode
}

struct TeamSpace_Node {
  1: i64 id,
  2: string name
}

struct TeamSpaceMember_Node {
  1: i64 id,
  2: string role
}

service ThriftService {
  i32 getServiceStatus(),
  i64 getCurrentUserId(),
  list<File_Node> listRemoteDir(1: i64 fileId, 2: i64 userId, 3: i32 userType),
  list<File_Node> listLocalDir(1: string localPath),
  string GetPathName(1: i64 fileId),
  bool checkFileExist(1: i64 fileId),
  i32 upload(1: string localPath, 2: i64 remoteParentId, 3: i64 userId, 4: i32 userType, 5: string group),
  TransTask_RootNode getTask(1: string group),
  i32 pauseTask(1: string group),
  i32 delTask(1: string group),
  i32 resumeTask(1: string group),
  i32 isTaskExist(1: string group),
  string createShareLink(1: i64 fileId),
  i32 addNotify(1: i64 handle),
  i32 removeNotify(1: i64 handle),
  list<TeamSpace_Node> listTeamspace(),
  list<TeamSpaceMember_Node> listTeamspaceMembers(1: i64 teamspaceId),
  i32 sendMessage(1: i32 type, 2: string msg1, 3: string msg2, 4: string msg3, 5: string msg4, 6: string msg5),
  i32 getFilePermissions(1: i64 userId, 2: i32 userType, 3: i64 parentId),
  string getNewName(1: i64 userId, 2: i32 userType, 3: i64 parentId, 4: string defaultName),
  File_Node createFolder(1: i64 userId, 2: i32 userType, 3: i64 parentId, 4: string name),
  File_Node createFolderNoSync(1: i64 userId, 2: i32 userType, 3: i64 parentId, 4: string name, 5: i32 extraType),
  i32 renameFolder(1: i64 userId, 2: i32 userType, 3: i64 fileId, 4: string name),
  i32 uploadOutlook(1: string localPath, 2: i64 remoteParentId, 3: string group),
  i32 uploadOffice(1: string localPath, 2: i64 remoteParentId, 3: string group),
  bool needAddFullBackup(1: string strPath),
  i32 addFullBackup(1: string strPath),
  bool isAdministratorUser()
}
