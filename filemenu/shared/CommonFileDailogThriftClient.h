#pragma once
// The cloud folder chooser's client of the running client's IPC service (the menu extension and
// the office add-in carry it). Each operation is one call by the rule of ServiceConnection; when
// the client cannot be reached it answers the operation's failure value, and no exception of any
// kind leaves it. Texts are wide here and UTF-8 on the wire.
#include <cstdint>
#include <string>
#include <vector>

#include "VessaThriftService_types.h"
#include "filemenu/shared/ServiceConnection.h"

class CommonFileDailogThriftClient {
public:
    // The process-wide object, made by the first call (safely from any thread); it goes when the
    // module is unloaded.
    static CommonFileDailogThriftClient* getInstance();
    ~CommonFileDailogThriftClient();

    // -1 when unreachable.
    int getServiceStatus();
    int64_t getCurrentUserId();
    // 0 with the list holding exactly what the server sent; -1 when unreachable (the list is left
    // as it was).
    int listRemoteDir(std::vector<VessaThriftService::File_Node>& nodes, int64_t folderId, int64_t ownerId,
                      int ownerType);
    int listTeamspace(std::vector<VessaThriftService::TeamSpace_Node>& spaces);
    int listTeamspaceMembers(std::vector<VessaThriftService::TeamSpaceMember_Node>& members,
                             int64_t teamspaceId);
    // The permission bits of the signed-in user on the owner's folder; 0 (no right at all) when
    // unreachable, so that nothing is offered that the server was not asked about.
    int getFilePermissions(int64_t ownerId, int ownerType, int64_t folderId);
    // A name free in the folder; empty when unreachable.
    std::wstring getNewName(int64_t ownerId, int ownerType, int64_t parentId, const std::wstring& name);
    // The new folder; id -1 and an empty name when unreachable.
    VessaThriftService::File_Node createFolder(int64_t ownerId, int ownerType, int64_t parentId,
                                               const std::wstring& name);
    // The server's result (0 renamed); -1 when unreachable.
    int renameFolder(int64_t ownerId, int ownerType, int64_t folderId, const std::wstring& name);

private:
    CommonFileDailogThriftClient();

    plugin::ServiceConnection connection_;
};
