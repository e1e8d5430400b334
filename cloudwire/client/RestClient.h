#pragma once
// The client of the server's REST API: the process-wide start and end of the library, the client
// object with its token, settings copy and transport, the request pipeline every operation goes
// through, and the discovery of the uam and ufm service addresses.
//
// The whole interface is declared here, the server operations grouped by family under a heading
// each. A family defines its operations in RestClient<Family>.cpp and keeps the records only it
// uses in RestClient<Family>Types.h; a new family adds its three parts: its Types.h include below,
// its declarations under a heading of their own, and its .cpp.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/client/HttpRequest.h"
#include "cloudwire/client/RestClientAccountTypes.h"
#include "cloudwire/client/RestClientFavoriteTrashTaskTypes.h"
#include "cloudwire/client/RestClientFileLockTypes.h"
#include "cloudwire/client/RestClientGroupAccessTypes.h"
#include "cloudwire/client/RestClientMessageTypes.h"
#include "cloudwire/client/RestClientNodeTypes.h"
#include "cloudwire/client/RestClientServerConfigTypes.h"
#include "cloudwire/client/RestClientShareLinkTypes.h"
#include "cloudwire/client/RestClientShareTypes.h"
#include "cloudwire/client/RestClientSignInTypes.h"
#include "cloudwire/client/RestClientTeamspaceTypes.h"
#include "cloudwire/client/RestClientTransferTypes.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/RequestParam.h"
#include "cloudwire/model/Configure.h"
#include "cloudwire/model/LoginInfo.h"

// The address a relative path is sent to.
enum _SERVICE_TYPE : int {
    SERVICE_CLOUDAPP = 0,  // the configured server address
    SERVICE_UAM = 1,       // the uam service, discovered once per process
    SERVICE_UFM = 2,       // the ufm service, discovered once per process
};

// The built-in default of the application key setting (RestClient::setAppKey replaces it).
constexpr const char kDefaultAppKey[] = "Qm7TfvR2kP9dHs1cYbNw0e==";

class FileItemPage;
class OperationCall;

class CLOUDWIRE_API RestClient {
public:
    // --- Library, client and request pipeline ---
    // Process-wide start: the library's log file, libcurl and the TLS library's thread locks.
    // Counted: only the first call sets up and only the matching last deinitialize tears down.
    // 0, or -1 when a step fails (the count is then undone).
    static int initialize();
    static void deinitialize();

    // The application key that replaces the token as Authorization where an operation asks for
    // it (domain auto-login, health check). A setting of the library, the built-in value by default.
    static void setAppKey(const std::string& appKey);
    static std::string getAppKey();

    explicit RestClient(const TOKEN& token);
    RestClient(const TOKEN& token, const Configure& configure);
    ~RestClient();
    RestClient(const RestClient&) = delete;
    RestClient& operator=(const RestClient&) = delete;

    // Average speeds of the last transfer in bytes per second.
    int64_t getUploadSpeed();
    int64_t getDownloadSpeed();
    // Only a limit above 0 is set; it stays on the client for its later requests.
    int setUploadSpeedLimit(int64_t bytesPerSecond);
    int setDownloadSpeedLimit(int64_t bytesPerSecond);

    int getErrorCode();
    std::string getErrorMsg();
    unsigned int getRequstTime();  // the callers' name, spelled as they call it

    void setToken(const TOKEN& token);
    void setConfigure(const Configure& configure);

    // The pipeline of every server operation: the address of the service (unless the path is a
    // full URL), the fixed headers (Date, Authorization = token or app key, Content-Type JSON),
    // a reply buffer of its own when the param has no write function, and the result code
    // sharpened by the reply's keywords. The token goes only to the configured and discovered
    // server origins, never over plain http to a host other than the configured one.
    int request(const std::map<std::string, std::string>& headers, const std::string& path,
                const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param, bool useAppKey);
    // The fault report's form: the caller's own Authorization and Content-Type; when skipLastCode
    // is true the last error code is left alone.
    int request(const std::map<std::string, std::string>& headers, const std::string& path,
                const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param,
                std::string authorization, std::string contentType, bool skipLastCode);

    // The address of a service: the configured one for 0; for 1 and 2 the cached address, or the
    // one the server names through "/serverurl".
    int getServerUrl(const _SERVICE_TYPE& service, std::string& address);

    // Sends one zipped collection of logs and dumps to serviceAddress + "/fault/report" as a
    // multipart form. 0, -1000 when data is null, or the request's code.
    int uploadLogZip(std::string account, std::string clientVersion, std::string fileName, char* data,
                     int64_t size, std::string authorization, std::string serviceAddress);

    // --- Server configuration, client update, declaration ---
    // Server options and switches, the client update, pictures, the declaration and regions.
    // Option 0 answers 0 without a request; options without a text give -1000.
    int getServerSysConfig(ServerSysConfig& config, const _OPTION_TYPE& option);
    // -1400 and -1404 replies are sharpened by the server's error code.
    int getUpdateInfo(UpdateInfo& info);
    // The installation package of this client, written to the path once the whole reply is in
    // and only when its size and digest match what the update information gives (checkCode: hex
    // MD5, SHA-1 or SHA-256); -1000 otherwise, and also when the update information names no
    // digest or size; nothing is left at the path then. -9003 when the file cannot be written.
    // The first form reads the update information from the server itself (getupdateInfoNew).
    int downloadClient(std::string filePath);
    int downloadClient(std::string filePath, const UpdateInfoNew& expected);
    // Pictures: an empty reply answers 0 and leaves the path alone.
    int downloadLogo(std::string filePath);
    // "Portrail": the callers' name, spelled as they call it.
    int downloadUserHeadPortrail(const int64_t& userId, std::string filePath);
    int getFeatureCode(const std::string& first, const std::string& second, std::string& featureCode);
    int getSystemConfig(SystemConfigInfo& info);
    int getupdateInfoNew(UpdateInfoNew& info);
    // -1000 without a request for an empty client type or declaration id.
    int getDeclaration(const std::string& clientType, DeclarationInfo& info);
    int signDeclaration(const std::string& declarationId, bool& isSigned);
    int listRegionIdInfo(std::vector<RegionIdInfo>& regions);

    // --- Sign-in ---
    // The device identity travels as the x-device-* and x-client-version headers.
    // A successful reply without a token is not a sign-in: -1000.
    // Password login, or with verifyCodeLogin the SMS-code login (loginName = mobile, password =
    // code). -1000 without a request for an empty login name or password.
    int login(const std::string& domain, const std::string& loginName, const std::string& password,
              LoginRespInfo& info, bool verifyCodeLogin, const std::string& deviceSn,
              const std::string& deviceOs, const std::string& deviceName, const std::string& clientVersion,
              const std::string& deviceType);
    // The domain auto-login, authorised with the application key.
    int loginDomain(const std::string& domain, const std::string& loginName, LoginRespInfo& info,
                    const std::string& deviceSn, const std::string& deviceOs, const std::string& deviceName,
                    const std::string& clientVersion, const std::string& deviceType);
    int ssoLogin(const std::string& domain, const std::string& loginName, const std::string& password,
                 LoginSSORespInfo& info, const std::string& deviceSn, const std::string& deviceOs,
                 const std::string& deviceName, const std::string& clientVersion,
                 const std::string& deviceType);
    // Asks the server to send a login code to the number: 0, or -1 with the server's reason in check.
    int getPhoneMsgInfo(const std::wstring& mobile, TwoMsgCheck& check, const std::string& deviceSn,
                        const std::string& deviceOs, const std::string& deviceName,
                        const std::string& clientVersion, const std::string& deviceType);
    // QR-code login: the address to show, then 1 while not scanned and 0 once scanned (an empty
    // reply is -1000, a failed request its code), then the sign-in once confirmed.
    int getQrLoginUrl(const std::string& uuid, std::string& replyText);
    int getQrScanConfirm(const std::string& uuid, const std::string& deviceSn, const std::string& deviceOs,
                         const std::string& deviceName, const std::string& clientVersion,
                         const std::string& deviceType);
    int getQrLoginuserInfo(const std::string& uuid, LoginRespInfo& info, const std::string& deviceSn,
                           const std::string& deviceOs, const std::string& deviceName,
                           const std::string& clientVersion, const std::string& deviceType);
    // Two-factor state of an account; a reply that does not say whether the check is on is -1000,
    // never "off".
    int getTwoFactorAuth(const std::string& userName, TwoFactorAuthInfo& info);
    // 0, or -1 with the server's reason in check.
    int checkVerCode(const std::string& mobile, const std::string& email, const std::string& verifyCode,
                     TwoMsgCheck& check);
    int getCheckMsgCode(const std::string& mobile, const std::string& email, TwoMsgCheck& check);
    // A one-time id for opening the web client signed in.
    int getUrlID(std::wstring& id);
    int logout();
    // Renews with the refresh token this client was built with.
    int refreshToken(LoginRespInfo& info);
    // The new user's id when the server answers 201; 0 and the id untouched when it already exists.
    int createLdapUser(const std::string& loginName, int64_t& newUserId);

    // --- Account and session state ---
    // Whether the enterprise dictionary allows sharing for the account: 0 or -1. The name and the
    // five texts after the account id are not used.
    int AllowShare(const std::string& name, const std::string& key, int64_t accountId,
                   const std::string& unused1, const std::string& unused2, const std::string& unused3,
                   const std::string& unused4, const std::string& unused5);
    int getVipInfo(VipRespInfo& info);
    // The code of the request; the record is filled from a successful reply.
    int GetAppUserInfo(int64_t userId, AppUserInfo& info);
    // The same user record from the uam and from the ufm service.
    int getCurUserInfo(int64_t userId, StorageUserInfo& info);
    int getUserInfo(int64_t userId, StorageUserInfo& info);
    // Device identity in the order serial, type, OS, name, client version.
    int GetLoginStatus(std::string loginName, std::string domain, std::string deviceSn,
                       std::string deviceType, std::string deviceOs, std::string deviceName,
                       std::string clientVersion, std::string& loginStatus);
    int SwitchDevices(std::string mobile, std::string unused, std::string deviceSn, std::string deviceType,
                      std::string deviceOs, std::string deviceName, std::string clientVersion,
                      std::string language, std::string& sendResult);
    // The reply's leading decimal number as the new version (left alone when there is none).
    int listen(int syncVersion, int& newVersion);
    // GET of the server root's health page, authorised with the application key.
    int checkHealthy();
    // The last segment of the health page's name: 32 lowercase hex digits, the built-in value by
    // default. A value of another form is refused (-1000) and the setting stays.
    static int setHealthCheckSuffix(const std::string& suffix);
    static std::string getHealthCheckSuffix();

    // --- Shares ---
    // Shares of files and folders with users and groups. The ids of the paths go owner first.
    // Shares one node with the invitation's user or group; V2 also sends the role name.
    int setShareRes(const int64_t& ownerId, const int64_t& nodeId, const ShareNodeEx& invitation);
    int setShareResV2(const int64_t& ownerId, const int64_t& nodeId, const ShareNodeEx& invitation);
    // Withdraws the share with the invitation's receiver, or every share of the node when the
    // receiver id is -1.
    int delShareResOwner(const int64_t& ownerId, const int64_t& nodeId, const ShareNodeEx& invitation);
    int exitGroup(const int64_t& groupId, const int64_t& userId);
    // The receiver leaves a share (node id first here, second in the path).
    int quitShared(const int64_t& nodeId, const int64_t& ownerId);
    // Searches the enterprise directory; an empty keyword gives -1000 without a request.
    int listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& users, int limit);
    int listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& users, int limit);
    // One page of the receivers of a node's share, appended to entries. nextOffset moves on by the
    // limit and goes back to 0 at the end of the list (or when no total was read). -1000 without a
    // request for a negative offset or limit.
    int listShareRes(const int64_t& ownerId, const int64_t& nodeId, std::vector<ShareNode>& entries,
                     int64_t& nextOffset, int64_t offset, int limit);
    // What others share with the user, and what the user shares with others.
    int listReceiveShareRes(const std::string& keyword, const PageParam& page, int64_t& total,
                            std::vector<ShareNode>& entries);
    int listDistributeShareRes(const std::string& keyword, const PageParam& page, int64_t& total,
                               std::list<MyShareNode>& entries);
    // The mail text that goes with a share; setMailInfo refills the record from the reply.
    int getMailInfo(int64_t ownerId, int64_t nodeId, std::string source, EmailInfoNode& mail);
    int setMailInfo(int64_t ownerId, int64_t nodeId, EmailInfoNode& mail);
    int listGroups(const std::string& keyword, const std::string& type, const PageParam& page, int64_t& total,
                   std::vector<GroupNode>& groups);

    // --- Share links ---
    // Share links of files and folders. Node id first among the arguments, owner id first in paths.
    // The node's link; -1404 when it has none. The second form reads one link by its code.
    int getShareLink(const int64_t& nodeId, const int64_t& ownerId, ShareLinkNode& link);
    int getShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& linkCode,
                     ShareLinkNode& link);
    // A new link with the defaults; the record is filled only from a 201 reply.
    int addShareLink(const int64_t& nodeId, const int64_t& ownerId, ShareLinkNode& link);
    int addShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& accessCodeMode,
                     ShareLinkNode& link);
    // One link for several nodes: nodeIds is the comma-separated list of their ids.
    int batchAddShareLink(const std::wstring& nodeIds, const int64_t& ownerId,
                          const std::string& accessCodeMode, ShareLinkNode& link);
    int modifyShareLink(const int64_t& nodeId, const int64_t& ownerId, const ShareLinkNodeEx& settings,
                        ShareLinkNode& link);
    int modifyShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& linkCode,
                        const ShareLinkNodeEx& settings, ShareLinkNode& link);
    int delShareLink(const int64_t& nodeId, const int64_t& ownerId);
    int delShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& linkCode,
                     const std::string& linkType);
    // An empty link type deletes a "static" link.
    int batchDelShareLink(int64_t nodeId, const int64_t& ownerId, const std::string& linkCode,
                          const std::string& linkType);
    int listShareLinkByFile(const int64_t& nodeId, const int64_t& ownerId, int64_t& total,
                            std::vector<ShareLinkNode>& links);
    int listFilesHadShareLink(const int64_t& ownerId, const PageParam& page, int64_t& total,
                              std::list<MyShareNode>& nodes);
    // An empty link URL gives -1000 without a request.
    int sendShareLinkByEmail(const int64_t& nodeId, const int64_t& ownerId, const std::string& linkUrl,
                             std::vector<std::string>& addresses);
    int getFileInfoByShareLink(ShareLinkNode& link, const FileItem& item);
    // An empty access text gives -1000 without a request.
    int createShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& access,
                        const ShareLinkNodeEx& settings, ShareLinkNode& link);
    int sendEmail(const EmailNode& mail);
    // The approval flows a link may need.
    int getLinkapply(int64_t firstId, std::vector<ApplyList>& flows, int64_t secondId);

    // --- Messages ---
    // Server messages and announcements. The forms with useUam send to the uam address when it is
    // set and to the ufm address when it is clear. Pages hold 100 entries.
    // One page of messages from a start id; no total.
    int getMsg(int64_t startId, std::list<MsgNode>& messages, MsgStatus status);
    // One page from an offset, with the total; a refused request is sharpened by the server's code.
    int getMsg(int64_t offset, std::list<MsgNode>& messages, int64_t& total, bool useUam, MsgStatus status);
    int getSysMsg(int64_t offset, std::list<MsgNode>& announcements, int64_t& total);
    int updateMsg(int64_t msgId, bool useUam, MsgStatus status);
    int deleteMsg(int64_t msgId);
    // The push channel's address as the server names it; left unchanged when the reply names none.
    int getMsgListener(std::string& address);

    // --- Team spaces and membership ---
    // Team spaces, their memberships, pins and attributes, the enterprise directory and the users
    // a node is shared with. The paged listings set total from the server's "totalCount"; the list
    // readers append. Negative ids are refused with -1000 where a check is named, else sent as given.
    int listAllTeamspaces(std::list<TeamspaceNode>& teamspaces, int64_t& total, const std::string& keyword,
                          int64_t offset, int limit, const std::string& orderField,
                          const std::string& orderDirection);
    int listTeamspacesByUser(std::list<TeamspaceMembership>& memberships, int64_t& total, int64_t userId,
                             int64_t offset, int limit, const std::string& orderField,
                             const std::string& orderDirection);
    // A created team space (HTTP 201) is success: 0 with the record filled.
    int createTeamspace(TeamspaceNode& teamspace, const std::string& name, const std::string& description,
                        int64_t spaceQuota, TeamspaceStatus status, int maxVersions, int maxMembers,
                        int regionId);
    int updateTeamspace(TeamspaceNode& teamspace, int64_t teamId, const std::string& name,
                        const std::string& description, int64_t spaceQuota, TeamspaceStatus status,
                        int maxVersions, int maxMembers, int regionId);
    int SetTeamSpaceTop(int64_t teamId);
    int DeleteTeamSpaceTop(int64_t teamId);
    int setTeamspaceExtAttribute(int64_t teamId, const std::string& name, const std::string& value);
    int getTeamspaceExtAttribute(std::string& value, int64_t teamId, const std::string& name);
    int getTeamspace(TeamspaceNode& teamspace, int64_t teamId);
    int deleteTeamspace(int64_t teamId);
    // role is in the ANSI code page. A 201 reply counts as 0.
    int addTeamspaceMembers(int64_t teamId, std::vector<int64_t> userIds, std::string role);
    int addTeamspaceMember(TeamspaceMembership& membership, int64_t teamId, TeamspaceRoleType teamRole,
                           const std::string& role, int64_t memberId, TeamspaceMemberType memberType);
    int getTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId, int64_t membershipId);
    // The content role always goes out as "auther"; role only names the change in the log.
    int updateTeamspaceMembership(TeamspaceMembership& membership, int64_t teamId, int64_t membershipId,
                                  TeamspaceRoleType teamRole, const std::string& role);
    int listTeamspaceMembers(std::list<TeamspaceMembership>& memberships, int64_t& total, int64_t teamId,
                             const std::string& keyword, TeamspaceRoleType teamRole, int64_t offset,
                             int limit, const std::string& orderField, const std::string& orderDirection);
    int listTeamMembers(std::list<std::shared_ptr<TeamMemberlist>>& users,
                        std::list<std::shared_ptr<TeamMemberlist>>& departments, int64_t departmentId,
                        bool onlyUsers, bool onlyDept, bool recursion);
    int getEnterpriseName(TeamMemberlist& enterprise);
    int searchUsers(std::string searchName, std::vector<TeamMemberlist>& users);
    // Withdraws the node from the users (all of them for an empty list) of the share type.
    int deleteSharedUser(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds, std::string type);
    int deleteSharedMembers(int64_t ownerId, int64_t nodeId);
    int updateTeamspaceMemberSecurity(int64_t teamId, int64_t membershipId, TeamspaceRoleType teamRole,
                                      const std::string& role, int64_t secretLevelId);
    // roleName is in the ANSI code page.
    int addSharedMembers(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds, std::string roleName);
    int editRoleName(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds, std::string roleName);
    int deleteTeamspaceMember(int64_t teamId, int64_t membershipId);
    int deleteTeamspaceMembers(int64_t teamId, std::vector<int64_t> memberIds);
    // role is in the ANSI code page. A 201 reply counts as 0.
    int changeTeamspaceMembersRole(int64_t teamId, std::vector<int64_t> memberIds, std::string role);
    // The signed-in member leaves the team space.
    int exitTeamspace(int64_t teamId, int64_t membershipId);

    // --- File locks and security levels ---
    // File locks of team-space files. Each answers the lock status read from the reply: the
    // reply's integer "code", 1 or 2 for a "code" 1 with a boolean "data" (true, false), 0 when
    // there is none.
    int fileLockedStatus(int64_t ownerId, int64_t parentId, int64_t fileId);
    // Asks the holder to unlock; the request's failure code when no reply arrived at all.
    int askLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId);
    // Locks for a time chosen by expireType; -1031 when an operation holds the file, the
    // request's failure code when no reply arrived at all.
    int Lockedfile(int64_t ownerId, int64_t parentId, int64_t fileId, std::wstring& fileName,
                   int64_t expireType);
    int CheckFileStatus(int64_t ownerId, int64_t parentId, std::wstring& fileName);
    int unLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId);
    // The server's count of nodes on which the operation is permitted; -1 when the request
    // failed, -1002 when the body cannot be made.
    int checkNodeListOperation(int64_t ownerId, std::vector<int64_t> nodeIds, std::string& operation);
    int setSecurityFile(const int64_t ownerId, const int64_t nodeId, const std::string expiredDate,
                        int64_t secretLevelId, int64_t expiredSecretLevelId);
    // Appends the secret levels the server defines.
    int getSecretLevel(int64_t firstId, int64_t secondId, std::vector<SecurityItem>& levels);

    // --- Online viewing and editing ---
    // What the online viewer and editor accept: the preview and edit type lists as the server words
    // them, the can-edit flag, and (only when editing is allowed) the size limit of an editable
    // file in bytes, -1 when the server names none. The size is 64-bit: limits of 2 GiB and more
    // are given as they are.
    int getOnlineEditEnable(std::wstring& previewTypes, std::wstring& editTypes, int64_t& sizeMax,
                            bool& canEdit);
    // The preview address (mode 0) or the edit address (any other mode) of a stored file.
    int getOnLineEditUri(int mode, int64_t ownerId, int64_t nodeId, std::wstring& url);
    // Posts the file's details to the online office service: url gets the whole answer on success,
    // message the server's message on a refusal.
    int getOnLineEditUrl(int unusedKind, int64_t currentUser, std::string& fileName, int64_t ownerBy,
                         int64_t nodeId, int64_t unusedId, std::string& username, std::string& refreshToken,
                         std::wstring& url, std::wstring& message);
    // Asks for the suffixes the desktop client may preview; the arguments are left as they are.
    int getOnlineEditType(std::wstring& previewTypes, std::wstring& editTypes, int& sizeMax, bool& canEdit);

    // --- Nodes ---
    // Operations on single files and folders of an owner. Those taking a FILE_TYPE address
    // "/folders/" for 0 and "/files/" for 1 and answer -1000 for any other type without a request.
    int removeFile(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type);
    // The reply must name the renamed node itself: another id gives -1000.
    int renameFile(const int64_t& ownerId, const int64_t& nodeId, const std::string& newName, FILE_TYPE type,
                   FileItem& item);
    int moveFile(const int64_t& ownerId, const int64_t& nodeId, const int64_t& destParentId, bool autoRename,
                 FILE_TYPE type, FileItem& item);
    int copyFile(const int64_t& ownerId, const int64_t& nodeId, const int64_t& destOwnerId,
                 const int64_t& destParentId, bool autoRename, FILE_TYPE type, FileItem& item);
    // 0 when the node exists.
    int checkFileExist(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type);
    // extraType 1 makes a computer folder, 2 a disk folder; operate 1 marks a user's new folder.
    // A created folder (HTTP 201) fills item and answers the reader's result.
    int createFolder(const int64_t& ownerId, const int64_t& parentId, const std::string& name,
                     const int64_t& contentCreatedAt, const int64_t& contentModifiedAt, const int& extraType,
                     bool autoMerge, const int64_t& operate, FileItem& item);
    int getFileInfo(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type, FileItem& item);
    // Appends the ids and names of the node's path; node 0 answers 0 without a request.
    int getFilePath(const int64_t& ownerId, const int64_t& nodeId, std::vector<int64_t>& ids,
                    std::vector<std::string>& names);
    int getFilePermissions(const int64_t& ownerId, const int64_t& nodeId, const int64_t& userId,
                           File_Permissions& permissions);
    // Appends the child of that name (folders first).
    int getFileInfoByParentAndName(const int64_t& ownerId, const int64_t& parentId, const std::string& name,
                                   std::list<FileItem*>& items);
    // 0 when a child of that name exists, -1404 when not.
    int checkExistByParentAndName(const int64_t& ownerId, const int64_t& parentId, const std::string& name);
    int getZipFileInnerInfo(int64_t fileId, int64_t ownerId, std::string parentId, int pageSize, int offset,
                            std::list<FILE_DIR_INFO>& entries);
    int unZipFile(int64_t fileId, int64_t ownerId, int64_t parentId, std::string password, std::string ids);
    int getDownloadNumber(int64_t accountId, int64_t userId, DownloadTimesInfo& info);
    // One page of a folder: total and the items appended (the caller deletes them).
    int listPage(const int64_t& ownerId, const int64_t& folderId, const PageParam& page, int64_t& total,
                 std::list<FileItem*>& items);
    // The same page onto records kept from the pages before (the page holds this one's afterwards).
    int listPage(const int64_t& ownerId, const int64_t& folderId, const PageParam& page, int64_t& total,
                 FileItemPage& items);
    int search(const int64_t& ownerId, const std::string& name, const PageParam& page, int64_t& total,
               std::list<FileItem*>& items, bool withPath, std::map<int64_t, std::wstring>& paths);
    int createVersion(const int64_t& ownerId, const int64_t& nodeId);
    int setFileVersion(const int64_t& nodeId, const int64_t& ownerId);
    // Appends one page of versions; the cursor moves on by the page's limit and returns to 0 at
    // the end of the list, after a failed request, or when the page does not page.
    int listFileVersion(int64_t ownerId, int64_t nodeId, const PageParam& page, int64_t& cursor,
                        std::vector<FileVersionItem>& versions);
    // Sets the sync flag; type 0 addresses the folder, any other the file.
    int setSyncStatus(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type, bool syncStatus);
    // The owner's metadata database into "SyncData\syncdata.db" of the user's configuration
    // folder. The file is replaced only by a whole, successful reply; a failed one keeps the
    // earlier file and gives the node-count headers of the refusal. -9000 when the file cannot
    // be written.
    int getSyncMetadata(const int64_t& ownerId, int64_t syncVersion, std::string& nodeLimit,
                        std::string& nodeCurrent);
    int getAllMetadata(const int64_t& ownerId, const int64_t& folderId, std::string& nodeLimit,
                       std::string& nodeCurrent);

    // --- Upload and download ---
    // Pre-upload: 0 with info (content needed), -1005 with existing (the server already holds the
    // content), -1409 for a name clash, or the server's code of a 400/404 refusal.
    int preUpload(const FileItem& request, FileItem& existing, UploadInfo& info,
                  const std::string& encryptKey);
    // An empty file list answers 0 without a request.
    int batchPreUpload(int64_t ownerId, const BatchPreUploadRequest& request,
                       BatchPreUploadResponse& response);
    int refreshUploadURL(const int64_t& ownerId, const int64_t& nodeId, std::string uploadUrl,
                         std::string& newUploadUrl);
    // Whole content in one PUT to the upload address. The stream forms pull size bytes through the
    // read function, which gets a buffer whose data is readContext, whose size is the body size and
    // whose length is the read position (the operation moves it on, libcurl moves it back on a
    // rewind): a reader that reads at that position streams from a file without holding it.
    int totalUpload(const std::string& uploadUrl, unsigned char* data, unsigned size);
    int totalUpload(const std::string& uploadUrl, int64_t size, BodyReadFunction readFunction,
                    void* readContext, TransferProgressFunction progressFunction, void* progressContext);
    int partUpload(const std::string& uploadUrl, int partId, unsigned char* data, unsigned size);
    int partUpload(const std::string& uploadUrl, int partId, int64_t size, BodyReadFunction readFunction,
                   void* readContext, TransferProgressFunction progressFunction, void* progressContext);
    // Appends the parts the server holds for the upload address.
    int getUploadPart(const std::string& uploadUrl, std::vector<PartInfo>& parts);
    int partUploadComplete(const std::string& uploadUrl, const std::list<int>& partIds);
    int partUploadCancel(const std::string& uploadUrl);
    int getDownloadUrl(const int64_t& ownerId, const int64_t& nodeId, std::string& downloadUrl);
    // Ranged downloads of length bytes from offset. Only the whole range is success: a reply that
    // ignores the range (HTTP 200) gives -2033 with nothing delivered, one that ends early gives
    // -2018. The buffer form writes the bytes of the range as they arrive into buffer (which holds
    // length bytes) and sets length to how many arrived, on failure too; the callback form passes
    // them to the write function, whose sink buffer has writeContext as its data.
    int downloadFile(const std::string& downloadUrl, unsigned char* buffer, int64_t& length, int64_t offset);
    int downloadFile(const std::string& downloadUrl, int64_t offset, int64_t length,
                     ReplyWriteFunction writeFunction, void* writeContext,
                     TransferProgressFunction progressFunction, void* progressContext);
    // The whole body into filePath, replaced only by a complete, successful reply; -9003 when the
    // file cannot be written.
    int downloadByUrl(const std::string& url, std::string filePath);
    // The same, refusing a body of more than maxBytes (none when negative): the transfer stops
    // there, the file is left as it was, and the result is -9407.
    int downloadByUrl(const std::string& url, std::string filePath, int64_t maxBytes);
    // thumbnailUrl is replaced only by a string "thumbnailUrl" of the reply.
    int getThumbUrl(int64_t ownerId, int64_t nodeId, int height, int width, std::string& thumbnailUrl);

    // --- Groups, roles and access control ---
    // Groups and their memberships, the server's roles, and the access-control entries that give a
    // user or group a role on a node. Ids go into paths as given, a negative one with its sign.
    int listSystemRole(std::vector<SysRoleInfoEx>& roles);
    int listSystemComboRole(std::vector<SysRoleInfo>& roles, int64_t id);
    // ownerId only names the call in the trace and the log; the server lists the caller's groups.
    int getGroupListUser(const int64_t& ownerId, const PageParam& page, const std::string& keyword,
                         const std::string& type, const std::string& listRole, int64_t& total,
                         std::vector<UserGroupNodeInfo>& memberships);
    // Success is a created group (HTTP 201); any other answer leaves the record alone.
    int createGroup(const std::string& name, const std::string& description, const std::string& type,
                    const std::string& status, GroupNode& group);
    int updateGroup(const int64_t& groupId, const std::string& name, const std::string& description,
                    const std::string& type, const std::string& status, GroupNode& group);
    int deleteGroup(const int64_t& groupId);
    int getGroup(const int64_t& groupId, GroupNode& group);
    // Success is a created membership (HTTP 201); any other answer leaves the record alone.
    int addGroupMember(const int64_t& groupId, const std::string& userType, const int64_t& userId,
                       const std::string& groupRole, UserGroupNodeInfo& membership);
    int deleteGroupMember(const int64_t& groupId, const int64_t& memberId);
    int updateGroupUserInfo(const int64_t& groupId, const int64_t& memberId, const std::string& groupRole,
                            UserGroupNodeInfo& membership);
    int getGroupListMemberInfo(const int64_t& groupId, const std::string& keyword,
                               const std::string& groupRole, const PageParam& page, int64_t& total,
                               std::vector<UserGroupNodeInfo>& memberships);
    int getSystemRoleList(std::vector<PermissionRole>& roles);
    // "Acces" in these names (and in AccesNode) is the callers' spelling, kept as a contract.
    int deleteNodeAccesControl(const int64_t& ownerId, const int64_t& aclId);
    int addNodeAccesControl(const int64_t& ownerId, const int64_t& userId, const int64_t& nodeId,
                            const std::string& userType, const std::string& role, AccesNode& entry);
    int updateNodeAccesControl(const int64_t& ownerId, const int64_t& aclId, const std::string& role,
                               AccesNode& entry);
    // offset and limit go out as given.
    int listNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int& offset,
                             const int& limit, int64_t& total, std::vector<AccesNode>& entries);
    // The user's effective permissions on the node.
    int getNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int64_t& userId,
                            AccesNode& entry);

    // --- Favourites, trash and server tasks ---
    // Favourites, the trash of an owner, and the copy and trash tasks the server runs in the
    // background. A task is created by HTTP 201: then, and only then, taskId is set and the result
    // is 0; its status is the server's word, polled by the caller.
    int addRestTask(int64_t srcOwnerId, const std::list<int64_t>& srcNodeIds, int64_t destOwnerId,
                    int64_t destFolderId, const std::string& type, bool autoRename, std::string& taskId);
    int queryTaskStatus(const std::string& taskId, std::string& status);
    // For "AsyncNodesConflict" the conflicting ids are appended, comma-joined.
    int queryTrashTaskStatus(const std::string& taskId, std::string& status, std::string& conflictNodeIds);
    int listFavorFile(int64_t ownerId, std::list<FavorNodeInfo>& favourites, int64_t& total);
    int deleteFavorFile(int64_t favouriteId);
    int getFavorFileInfo(int64_t favouriteId, FavorNodeInfo& favourite);
    // The server offers no request for it: nothing is sent and the result is 0.
    int addFavorFile(FavorNodeInfoEx favourite);
    // total is the server's one count of the whole trash, files and folders together.
    int listTrashFile(int64_t ownerId, std::list<FileNodeInfo>& files, std::list<FolderNodeInfo>& folders,
                      int64_t& total, ListParam page);
    int deleteTrashFile(int64_t ownerId, int64_t nodeId);
    int deleteTrashFileAll(int64_t ownerId, std::string& taskId);
    int deleteTrashFileBatch(int64_t ownerId, std::vector<int64_t> nodeIds);
    // Applies for the release of files held as infected.
    int recoverVirusFile(int64_t ownerId, std::vector<int64_t> nodeIds, const std::wstring& fileName,
                         const std::wstring& loginName, int64_t userId);
    int restoreTrashFile(int64_t ownerId, int64_t nodeId);
    int restoreTrashFileAll(int64_t ownerId, std::string& taskId);
    // -1404 when a parent folder is gone; failedNodeIds then holds the server's list of the nodes
    // that were not restored.
    int restoreTrashFileBatch(int64_t ownerId, std::vector<int64_t> destFolderIds,
                              std::vector<int64_t> nodeIds, std::string& failedNodeIds);
    // nodeIds: the comma-joined ids.
    int restoreTrashFileBatchToDestFolder(int64_t ownerId, int64_t destFolderId, const std::string& nodeIds);

private:
    // Nodes
    int fetchMetadata(const std::string& path, std::string& nodeLimit, std::string& nodeCurrent);
    // The request of a listing page, its reply left in the call.
    int requestPage(const int64_t& ownerId, const int64_t& folderId, const PageParam& page,
                    OperationCall& call);

    // Upload and download
    int uploadBody(const std::string& url, DATA_BUFFER_STRU& body, BodyReadFunction readFunction,
                   TransferProgressFunction progressFunction, void* progressContext);
    int rangedDownload(const std::string& url, int64_t offset, int64_t length, RangeSink& sink,
                       TransferProgressFunction progressFunction, void* progressContext);

    // The request pipeline
    // The server's error code of a failed 400 or 404 reply mapped to a result code: 0 and code set
    // on a hit, -1 (code untouched) otherwise.
    int errorCodeDispatch(int& code, int httpResult, const DATA_BUFFER_STRU& reply) const;
    int getHttpPerconditionErrorCode(const std::string& replyText) const;

    // Whether a request to url may carry the token (or any credential the pipeline sets).
    bool mayCarryCredentials(const std::string& url, const std::string& extraOrigin) const;
    int performRequest(const std::map<std::string, std::string>& headers, const std::string& path,
                       const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param,
                       const std::string& authorization, const std::string& contentType, bool faultReport,
                       bool recordErrorCode);

    // Copies of the token and the settings taken under mutex_, for one operation to use.
    TOKEN tokenNow() const;
    Configure configureNow() const;

    // Locking rule: mutex_ guards token_, configure_, errorCode_, errorMsg_ and requestTime_; they
    // are read and written only under it (operations work on copies, so that setToken and
    // setConfigure from another thread never race a request in flight). httpRequest_ is the
    // transport of the operations of this client and is used by one operation at a time.
    TOKEN token_;
    Configure configure_;
    HttpRequest httpRequest_;
    int errorCode_;
    std::string errorMsg_;
    unsigned int requestTime_;
    mutable std::mutex mutex_;

    // The process-wide count of initialize calls: atomic, and its set-up and tear-down steps run
    // under one mutex of the library, so that a second caller never goes on before the first
    // set-up is done.
    static std::atomic<unsigned int> refCount_;
    static std::string uamUrl_;
    static std::string ufmUrl_;
};
