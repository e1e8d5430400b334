#pragma once
// Owns the settings record of one user context and fills it from the global Config.ini (in the
// current folder when the manager is created) and from the user's own Config.ini under
// <local application data>\Zivra\UserData\<parent id>\<id>\.
#include <cstdint>
#include <string>

#include "common/CommonExport.h"

class Configure;
class UserContext;

class COMMON_API ConfigureMgr {
public:
    ConfigureMgr();
    ConfigureMgr(const ConfigureMgr& other);
    ConfigureMgr& operator=(const ConfigureMgr& other);
    virtual ~ConfigureMgr();

    // Writes the transfer pair, the user name, the stored (enciphered) password and the login type
    // to the per-user file: 0; -1000 without a per-user file; -9019 when its folder cannot be made;
    // -9003 when the values did not reach the file.
    virtual int save() = 0;
    // Reads the per-user file: 0; -1000 without a per-user file; -9009 when it does not exist; -1 when
    // it cannot be read (the record then keeps its values).
    virtual int load() = 0;
    // The record, owned by the manager. Reloading changes it in place; threads other than the
    // owner's take copies with copyConfigure.
    virtual Configure* getConfigure() = 0;
    // Points the manager at the user's file, then loads it, or writes it when it does not exist.
    virtual int init(int64_t id, int64_t parentId) = 0;
    // A copy of the record taken while no reload is changing it.
    virtual void copyConfigure(Configure& out) = 0;

    // The context is only kept; the path may be empty (global settings only).
    static ConfigureMgr* create(UserContext* context, const std::wstring& userConfigPath);
};
