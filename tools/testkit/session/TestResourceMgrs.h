/*
 * Gives seven resource-manager interfaces a derived class each, whose inline methods answer at
 * once without reading their arguments or writing to their reference parameters. Control enters
 * through the static create factories in the matching source file, which build one of these
 * objects for a context. Each object keeps that context as a raw pointer it does not own. The
 * team-space listing by user is only declared here; its body in the source file follows the
 * pointer to a network client. Because the methods are marked override, a signature that drifts
 * from its interface stops the build.
 */
#pragma once
// Stand-ins for the resource managers that the library does not build yet, so that contexts hand
// out one of each in the tests. Each is compiled only while its real factory is missing (the build
// defines ZIVRA_REAL_<Manager> once it exists). They answer "not supported" (-4) or an empty
// value, except the team-space listing by user, which asks the test cloud as the real manager does.
#include "common/resources/FavorResMgr.h"
#include "common/resources/GroupResMgr.h"
#include "common/resources/NodeControlResMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/resources/TrashResMgr.h"

namespace sessiontest {

#ifndef ZIVRA_REAL_SyncFileSystemMgr
// Refuses file-system work at the first call, so a test that reaches it gets -4 whatever path it
// passes, and nothing is created, moved or deleted. No method changes any state, so the order of
// calls makes no difference to the answers.
class TestSyncFileSystemMgr : public SyncFileSystemMgr {
public:
    // The context is borrowed: the raw pointer is stored and no destructor here deletes it, so
    // whoever made the context still has to destroy it. The explicit keyword stops a bare context
    // pointer from turning into a manager by implicit conversion.
    explicit TestSyncFileSystemMgr(UserContext* context) : context_(context) {}

    // This create and the shorter one below hide the static create(UserContext*) of the base when
    // the name is looked up through this class. The factory therefore has to be called as
    // SyncFileSystemMgr::create, not through the derived name.
    int32_t create(const Path&, const std::wstring&, FILE_DIR_INFO&, int32_t, int32_t, bool) override {
        return -4;
    }
    int32_t create(const Path&, const std::wstring&, FILE_DIR_INFO&, int32_t) override { return -4; }
    int32_t remove(const Path&, int32_t) override { return -4; }
    int32_t move(const Path&, const Path&, bool, int32_t) override { return -4; }
    int32_t copy(const Path&, const Path&, bool, int32_t) override { return -4; }
    int32_t rename(const Path&, const std::wstring&, int32_t) override { return -4; }
    // The FILE_DIR_INFO reference is not written, so a caller has to look at the result code
    // before reading a field; what it finds there is what it passed in.
    int32_t getProperty(const Path&, FILE_DIR_INFO&, int32_t) override { return -4; }
    // The answer is an int32_t code, not a bool. Used directly as a condition, -4 counts as true,
    // so a caller has to compare it with the codes it expects.
    int32_t isExist(const Path&, int32_t) override { return -4; }
    int32_t listFolder(const Path&, std::list<FILE_DIR_INFO>&, int32_t) override { return -4; }
    // Neither the list nor the int64_t reference is reset. A caller that comes in with two entries
    // and a value of 7 still has two entries and 7 after the -4.
    int32_t listPage(const Path&, std::list<FILE_DIR_INFO>&, const PageParam&, int64_t&) override {
        return -4;
    }
    int32_t listFileVersion(const Path&, std::vector<FileVersionInfo>&, int32_t) override { return -4; }
    int32_t getRemoteInfoByName(const Path&, FILE_DIR_INFO&) override { return -4; }
    int32_t getNewName(const Path&, std::wstring&) override { return -4; }
    int32_t getFilePermissions(const Path&, const int64_t&, File_Permissions&) override { return -4; }
    int32_t getOnLineEditUri(const Path&, int64_t, std::wstring&, const int32_t&, int64_t&) override {
        return -4;
    }
    // The string is taken by value because override demands exactly the parameter types of the
    // base; changing it to a const reference in this class alone would not compile.
    int32_t listZipFileItem(const Path&, int64_t, int64_t, std::string, int32_t, int32_t,
                            std::list<FILE_DIR_INFO>&) override {
        return -4;
    }
    int32_t unZipRemoteFile(const Path&, int64_t, int64_t, int64_t, std::string, std::string) override {
        return -4;
    }
    int32_t getDownloadNumber(const Path&, int64_t, int64_t, DownloadTimesInfo&) override { return -4; }
    int32_t getOnLineEditUrl(const Path&, int32_t, int64_t, const std::string&, const std::string&,
                             std::wstring&, std::wstring&) override {
        return -4;
    }

private:
    UserContext* context_;
};
#endif

#ifndef ZIVRA_REAL_ShareResMgr
// Answers in two ways: the int32_t methods return the -4 code, while the two bool overloads,
// getShareLink and listShareLinkByFile with a single id, return false. Keep that split when adding
// a method, since a -4 returned as bool would become true.
class TestShareResMgr : public ShareResMgr {
public:
    explicit TestShareResMgr(UserContext* context) : context_(context) {}

    int32_t listReceiveShareRes(const std::string&, std::vector<ShareNode>&, const PageParam&,
                                int64_t&) override {
        return -4;
    }
    // The two setShare overloads are told apart by the number of arguments, five here and four
    // below, so dropping one argument from a call can silently pick the other if the types
    // convert.
    int32_t setShare(int64_t, std::vector<ShareNodeEx>&, int32_t, std::wstring, const std::string&) override {
        return -4;
    }
    int32_t setShare(int64_t, std::vector<ShareNodeEx>&, const std::string&, const std::string&) override {
        return -4;
    }
    int32_t listShareMember(int64_t, std::vector<ShareNode>&) override { return -4; }
    int32_t delShareMember(int64_t, const ShareNodeEx&) override { return -4; }
    int32_t deleteSharedUser(int64_t, int64_t, std::vector<int64_t>, std::string) override { return -4; }
    int32_t cancelShare(int64_t) override { return -4; }
    int32_t exitShare(int64_t, int64_t, const std::string&, int64_t) override { return -4; }
    int32_t exitGroup(int64_t, int64_t) override { return -4; }
    // The two listDomainUsers overloads differ only in the element type of the vector, so the
    // variable the caller passes decides which one runs. Both leave that vector as it was.
    int32_t listDomainUsers(const std::string&, std::vector<SystemUserInfo>&, int32_t) override { return -4; }
    int32_t listDomainUsers(const std::string&, std::vector<ShareUserInfo>&, int32_t) override { return -4; }
    int32_t getShareLink(int64_t, const std::string&, ShareLinkNode&) override { return -4; }
    int32_t getShareLink(int64_t, ShareLinkNode&) override { return -4; }
    int32_t addShareLink(int64_t, const std::string&, ShareLinkNode&) override { return -4; }
    int32_t batchAddShareLink(const std::wstring&, int64_t, const std::string&, ShareLinkNode&) override {
        return -4;
    }
    int32_t listShareLinkByFile(int64_t, int64_t, std::vector<ShareLinkNode>&) override { return -4; }
    // Unlike its two namesakes above, this overload reports a plain yes or no and has no
    // ShareLinkNode to fill. False says there is no link, which agrees with the others handing
    // none out.
    bool getShareLink(int64_t) override { return false; }
    // Selected when only the one id is passed; the three-argument overload above returns a code
    // instead. A caller must not test the two alike, as failure is false here and a nonzero number
    // there.
    bool listShareLinkByFile(int64_t) override { return false; }
    int32_t modifyShareLink(int64_t, const std::string&, const ShareLinkNodeEx&, ShareLinkNode&) override {
        return -4;
    }
    int32_t modifyShareLink(int64_t, const ShareLinkNodeEx&, ShareLinkNode&) override { return -4; }
    int32_t delShareLink(int64_t, const std::string&, const std::string&) override { return -4; }
    int32_t delShareLink(int64_t) override { return -4; }
    int32_t batchDelShareLink(int64_t, int64_t, const std::string&, std::string) override { return -4; }
    int32_t getServerConfig(ServerSysConfig&) override { return -4; }
    int32_t sendEmail(const EmailNode&) override { return -4; }
    int32_t getLinkapply(int64_t, std::vector<ApplyList>&, int64_t) override { return -4; }
    int32_t listMyShareRes(const std::string&, std::list<MyShareNode>&, const PageParam&, int64_t&) override {
        return -4;
    }
    int32_t listMyLinkRes(const std::string&, std::list<MyShareNode>&, const PageParam&, int64_t&) override {
        return -4;
    }
    // Takes the parameters of the five-argument setShare plus an int32_t reference at the end.
    // That reference is not written, so a caller should initialise it before the call if it reads
    // it afterwards.
    int32_t setShareV2(int64_t, std::vector<ShareNodeEx>&, int32_t, std::wstring, const std::string&,
                       int32_t&) override {
        return -4;
    }
    int32_t setSync(const Path&, bool) override { return -4; }
    // Three results would come back through references: the list, the int64_t and the map. All
    // three keep their earlier content, so reusing them after an earlier search leaves the older
    // hits in place.
    int32_t search(const std::string&, std::list<FILE_DIR_INFO>&, const PageParam&, int64_t&, bool,
                   std::map<int64_t, std::wstring>&) override {
        return -4;
    }
    int32_t getFilePath(const int64_t&, std::wstring&) override { return -4; }
    int32_t getFilePathNodes(const int64_t&, std::list<FilePathNode>&) override { return -4; }
    int32_t checkFileExist(const int64_t&) override { return -4; }
    int32_t getMailInfo(int64_t, std::string, EmailInfoNode&) override { return -4; }
    int32_t setMailInfo(int64_t, EmailInfoNode&) override { return -4; }
    int32_t listGroups(const std::string&, const std::string&, const PageParam&, int64_t&,
                       std::vector<GroupNode>&) override {
        return -4;
    }
    // TestGroupResMgr has a method of the same name with another parameter order and no id. The
    // two belong to unrelated interfaces, so a change to one signature does not carry over to the
    // other.
    int32_t getGroupListUser(const int64_t&, const PageParam&, const std::string&, const std::string&,
                             const std::string&, int64_t&, std::vector<UserGroupNodeInfo>&) override {
        return -4;
    }

private:
    UserContext* context_;
};
#endif

#ifndef ZIVRA_REAL_GroupResMgr
// Holds no groups or members, so a createGroup followed by getGroup does not find anything: both
// return -4 on their own, and a test cannot build up group data through this class.
class TestGroupResMgr : public GroupResMgr {
public:
    explicit TestGroupResMgr(UserContext* context) : context_(context) {}

    // The PageParam is a non-const reference here, so the interface would let a manager change it.
    // This one does not, and a loop that waits for the page to advance has to stop on the result
    // code.
    int32_t getGroupListUser(std::vector<UserGroupNodeInfo>&, PageParam&, std::string, const std::string&,
                             const std::string&) override {
        return -4;
    }
    // The GroupNode is not filled, so any id in it after the call is the caller's own value and
    // not that of a new group.
    int32_t createGroup(GroupNode&, const std::string&, const std::string&, const std::string&,
                        const std::string&) override {
        return -4;
    }
    int32_t updateGroup(const int64_t&, const std::string&, const std::string&, const std::string&,
                        const std::string&) override {
        return -4;
    }
    int32_t getGroup(GroupNode&, const int64_t&) override { return -4; }
    int32_t deleteGroup(const int64_t&) override { return -4; }
    int32_t addGroupMember(UserGroupNodeInfo&, const int64_t&, const std::string&, const int64_t&,
                           const std::string&) override {
        return -4;
    }
    int32_t deleteGroupMember(const int64_t&, const int64_t&) override { return -4; }
    int32_t updateGroupUserInfo(UserGroupNodeInfo&, const int64_t&, const int64_t&,
                                const std::string&) override {
        return -4;
    }
    // Both the int64_t reference and the member vector stay untouched. An empty vector after this
    // call means refused, not a group without members; the result code is what tells the two
    // apart.
    int32_t getGroupListMemberInfo(const int64_t&, const std::string&, const std::string&, const PageParam&,
                                   int64_t&, std::vector<UserGroupNodeInfo>&) override {
        return -4;
    }

private:
    UserContext* context_;
};
#endif

#ifndef ZIVRA_REAL_NodeControlResMgr
// Refuses both the role listings and the access-control calls on nodes. Nothing is recorded, so an
// entry passed to addNodeAccesControl will not turn up in listNodeAccesControl.
class TestNodeControlResMgr : public NodeControlResMgr {
public:
    explicit TestNodeControlResMgr(UserContext* context) : context_(context) {}

    // The three role listings fill vectors of different element types, SysRoleInfoEx, SysRoleInfo
    // and PermissionRole, so their results cannot be swapped for one another even though they
    // answer alike here.
    int32_t listSystemRole(std::vector<SysRoleInfoEx>&) override { return -4; }
    int32_t listSystemComboRole(std::vector<SysRoleInfo>&, int64_t) override { return -4; }
    int32_t getSystemRoleList(std::vector<PermissionRole>&) override { return -4; }
    int32_t deleteNodeAccesControl(const int64_t&, const int64_t&) override { return -4; }
    int32_t addNodeAccesControl(const int64_t&, const int64_t&, const int64_t&, const std::string&,
                                const std::string&, AccesNode&) override {
        return -4;
    }
    int32_t updateNodeAccesControl(const int64_t&, const int64_t&, const std::string&, AccesNode&) override {
        return -4;
    }
    // The ids and both int32_t values arrive as const references and are inputs; only the int64_t
    // reference and the vector could carry a result, and neither is written.
    int32_t listNodeAccesControl(const int64_t&, const int64_t&, const int32_t&, const int32_t&, int64_t&,
                                 std::vector<AccesNode>&) override {
        return -4;
    }
    int32_t getNodeAccesControl(const int64_t&, const int64_t&, const int64_t&, AccesNode&) override {
        return -4;
    }

private:
    UserContext* context_;
};
#endif

#ifndef ZIVRA_REAL_FavorResMgr
// Covers listing, deleting and looking up by id, all refused. There is no way to add an entry
// through this class, so a test that needs stored favourites must have the real manager in the
// build.
class TestFavorResMgr : public FavorResMgr {
public:
    explicit TestFavorResMgr(UserContext* context) : context_(context) {}

    int32_t listFavorFile(int64_t, std::list<FavorNodeInfo>&, int64_t&) override { return -4; }
    int32_t deleteFavorFile(int64_t) override { return -4; }
    int32_t getFavorFileInfo(int64_t, FavorNodeInfo&) override { return -4; }

private:
    UserContext* context_;
};
#endif

#ifndef ZIVRA_REAL_TrashResMgr
// Refuses to list, delete or restore, and has no store behind it. A deletion through
// TestSyncFileSystemMgr does not show up here either, as the two classes share nothing but the
// context pointer.
class TestTrashResMgr : public TrashResMgr {
public:
    explicit TestTrashResMgr(UserContext* context) : context_(context) {}

    // Files and folders come back in separate lists, and neither is cleared. The ListParam is a
    // copy, so the caller's own paging values could not be advanced from in here in any case.
    int32_t listTrashFile(int64_t, std::list<FileNodeInfo>&, std::list<FolderNodeInfo>&, int64_t&,
                          ListParam) override {
        return -4;
    }
    int32_t getFilePathNode(const int64_t&, const int64_t&, std::list<std::wstring>&) override { return -4; }
    int32_t getFilePath(const int64_t&, const int64_t&, std::wstring&) override { return -4; }
    int32_t deleteTrashFile(const int64_t&, const int64_t&) override { return -4; }
    int32_t deleteTrashFileAll(const int64_t&, std::string&) override { return -4; }
    // The ids are copied into the call, so the caller's vector stays whole and can be used again
    // for a retry. An empty vector gets the same -4 as a filled one, not a success for having
    // nothing to do.
    int32_t deleteTrashFileBatch(const int64_t&, std::vector<int64_t>) override { return -4; }
    int32_t restoreTrashFile(const int64_t&, const int64_t&) override { return -4; }
    int32_t restoreTrashFileAll(const int64_t&, std::string&) override { return -4; }
    int32_t restoreTrashFileBatch(const int64_t&, std::vector<int64_t>, std::vector<int64_t>,
                                  std::string&) override {
        return -4;
    }
    int32_t restoreTrashFileBatchToDestFolder(int64_t, int64_t, const std::string&) override { return -4; }
    int32_t recoverVirusFile(const int64_t&, std::vector<int64_t>, std::wstring&, std::wstring&,
                             int64_t) override {
        return -4;
    }

private:
    UserContext* context_;
};
#endif

#ifndef ZIVRA_REAL_TeamspaceResMgr
// The one class here with a method that does more than refuse: listTeamspacesByUser sends a
// request, while the rest return -4 like the other managers. A team space seen in that listing
// still cannot be opened, changed or left through this object.
class TestTeamspaceResMgr : public TeamspaceResMgr {
public:
    // Storing the pointer does not touch the context, but listTeamspacesByUser calls getNetworkMgr
    // on it without a check. The context therefore has to be non-null and still alive whenever
    // that method runs.
    explicit TestTeamspaceResMgr(UserContext* context) : context_(context) {}

    // Close to listTeamspacesByUser in its parameters, with a string where that one takes a user
    // id, but this one sends no request. Swapping one for the other in a test changes a cloud
    // answer into -4.
    int32_t listAllTeamspaces(std::list<TeamspaceNode>&, int64_t&, const std::string&, int64_t, int32_t,
                              const std::string&, const std::string&) override {
        return -4;
    }
    // Over a plain client of the context, as the real manager lists them.
    int32_t listTeamspacesByUser(std::list<TeamspaceMembership>& memberships, int64_t& total, int64_t userId,
                                 int64_t offset, int32_t limit, const std::string& orderField,
                                 const std::string& orderDirection) override;
    int32_t createTeamspace(TeamspaceNode&, const std::string&, const std::string&, int64_t, TeamspaceStatus,
                            int32_t, int32_t, int32_t) override {
        return -4;
    }
    int32_t updateTeamspace(TeamspaceNode&, int64_t, const std::string&, const std::string&, int64_t,
                            TeamspaceStatus, int32_t, int32_t, int32_t) override {
        return -4;
    }
    int32_t getTeamspace(TeamspaceNode&, int64_t) override { return -4; }
    int32_t setTeamspaceExtAttribute(int64_t, const std::string&, const std::string&) override { return -4; }
    int32_t getTeamspaceExtAttribute(std::string&, int64_t, const std::string&) override { return -4; }
    int32_t deleteTeamspace(int64_t) override { return -4; }
    int32_t addTeamspaceMember(TeamspaceMembership&, int64_t, TeamspaceRoleType, const std::string&, int64_t,
                               TeamspaceMemberType) override {
        return -4;
    }
    int32_t addTeamspaceMembers(int64_t, std::vector<int64_t>, std::string) override { return -4; }
    int32_t getTeamspaceMembership(TeamspaceMembership&, int64_t, int64_t) override { return -4; }
    int32_t updateTeamspaceMembership(TeamspaceMembership&, int64_t, int64_t, TeamspaceRoleType,
                                      const std::string&) override {
        return -4;
    }
    // The membership list and the int64_t reference are left alone, so after a successful
    // listTeamspacesByUser into the same list, a call here still leaves the earlier memberships in
    // it.
    int32_t listTeamspaceMembers(std::list<TeamspaceMembership>&, int64_t&, int64_t, const std::string&,
                                 TeamspaceRoleType, int64_t, int32_t, const std::string&,
                                 const std::string&) override {
        return -4;
    }
    // No TeamMemberlist is allocated and no shared_ptr is added to either list, so two empty lists
    // stay empty and there is no first element to dereference.
    int32_t listTeamMembers(std::list<std::shared_ptr<TeamMemberlist>>&,
                            std::list<std::shared_ptr<TeamMemberlist>>&, int64_t, bool, bool, bool) override {
        return -4;
    }
    int32_t DeleteTeamSpaceTop(int64_t) override { return -4; }
    int32_t SetTeamSpaceTop(int64_t) override { return -4; }
    int32_t getEnterpriseName(TeamMemberlist&) override { return -4; }
    int32_t searchUsers(std::string, std::vector<TeamMemberlist>&) override { return -4; }
    int32_t addSharedMembers(int64_t, int64_t, std::vector<int64_t>, std::string) override { return -4; }
    int32_t editRoleName(int64_t, int64_t, std::vector<int64_t>, std::string) override { return -4; }
    int32_t deleteSharedMembers(int64_t, int64_t) override { return -4; }
    int32_t updateTeamspaceMemberSecurity(int64_t, int64_t, TeamspaceRoleType, const std::string&,
                                          int64_t) override {
        return -4;
    }
    int32_t deleteTeamspaceMember(int64_t, int64_t) override { return -4; }
    int32_t deleteTeamspaceMembers(int64_t, std::vector<int64_t>) override { return -4; }
    int32_t changeTeamspaceMembersRole(int64_t, std::vector<int64_t>, std::string) override { return -4; }
    int32_t exitTeamspace(int64_t, int64_t) override { return -4; }
    int32_t fileLockedStatus(int64_t, int64_t, int64_t) override { return -4; }
    int32_t checkNodeListOperation(int64_t, std::vector<int64_t>, std::string&) override { return -4; }
    int32_t askLockedfile(int64_t, int64_t, int64_t) override { return -4; }
    int32_t Lockedfile(int64_t, int64_t, int64_t, std::wstring&, int64_t) override { return -4; }
    int32_t unLockedfile(int64_t, int64_t, int64_t) override { return -4; }
    int32_t CheckFileStatus(int64_t, int64_t, std::wstring&) override { return -4; }
    int32_t setSecurityFile(const int64_t&, const int64_t&, const std::string&, int64_t, int64_t) override {
        return -4;
    }
    // The vector keeps its size, so reading element 0 after passing an empty one is out of range;
    // check the result code first.
    int32_t getSecretLevel(int64_t, int64_t, std::vector<SecurityItem>&) override { return -4; }

private:
    UserContext* context_;
};
#endif

}  // namespace sessiontest
