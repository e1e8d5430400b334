#pragma once
// Network adapters and address changes in the layouts of Windows' IP helper.
//
// The adapters are the interfaces of the calling thread's network namespace other than loopback
// ones (read through netlink). Each is named as Windows names adapters, by a GUID in braces that
// stays the same for the same interface name; its row in the interface table carries the name
// "\DEVICE\TCPIP_" followed by that GUID, so that the adapter's name occurs in the row's. Types are
// the IANA interface types (71 for wireless, 243 for mobile broadband, from the kernel's wireless and
// wwan markers); the operational status follows the kernel's operstate and carrier: up (also
// "unknown" with carrier, as virtual interfaces report) is operational (5), dormant is connecting
// (3), an interface that is up without carrier is disconnected (2), one that is down is
// non-operational (0).
//
// NotifyAddrChange is woken by netlink changes of addresses and links. The scripted source of
// HostScript.h replaces the adapters for tests, and zplat::signalAddressChange wakes the waiters.
#include <ctime>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef ULONG* PULONG;
typedef HANDLE* PHANDLE;

#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MAX_INTERFACE_NAME_LEN 256
#define MAXLEN_PHYSADDR 8
#define MAXLEN_IFDESCR 256

// Interface types (IANA ifType).
#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_TOKENRING 9
#define MIB_IF_TYPE_FDDI 15
#define MIB_IF_TYPE_PPP 23
#define MIB_IF_TYPE_LOOPBACK 24
#define MIB_IF_TYPE_SLIP 28
#define IF_TYPE_IEEE80211 71
#define IF_TYPE_TUNNEL 131
#define IF_TYPE_IEEE1394 144
#define IF_TYPE_INFINIBAND 199
#define IF_TYPE_IEEE80216_WMAN 237
#define IF_TYPE_WWANPP 243
#define IF_TYPE_WWANPP2 244

#define MIB_IF_ADMIN_STATUS_UP 1
#define MIB_IF_ADMIN_STATUS_DOWN 2

#define IF_OPER_STATUS_NON_OPERATIONAL 0
#define IF_OPER_STATUS_UNREACHABLE 1
#define IF_OPER_STATUS_DISCONNECTED 2
#define IF_OPER_STATUS_CONNECTING 3
#define IF_OPER_STATUS_CONNECTED 4
#define IF_OPER_STATUS_OPERATIONAL 5

struct IP_ADDRESS_STRING {
    char String[4 * 4];
};
typedef IP_ADDRESS_STRING IP_MASK_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};
typedef IP_ADDR_STRING* PIP_ADDR_STRING;

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    PIP_ADDR_STRING CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    time_t LeaseObtained;
    time_t LeaseExpires;
};
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;

struct MIB_IFROW {
    WCHAR wszName[MAX_INTERFACE_NAME_LEN];
    DWORD dwIndex;
    DWORD dwType;
    DWORD dwMtu;
    DWORD dwSpeed;
    DWORD dwPhysAddrLen;
    BYTE bPhysAddr[MAXLEN_PHYSADDR];
    DWORD dwAdminStatus;
    DWORD dwOperStatus;
    DWORD dwLastChange;
    DWORD dwInOctets;
    DWORD dwInUcastPkts;
    DWORD dwInNUcastPkts;
    DWORD dwInDiscards;
    DWORD dwInErrors;
    DWORD dwInUnknownProtos;
    DWORD dwOutOctets;
    DWORD dwOutUcastPkts;
    DWORD dwOutNUcastPkts;
    DWORD dwOutDiscards;
    DWORD dwOutErrors;
    DWORD dwOutQLen;
    DWORD dwDescrLen;
    BYTE bDescr[MAXLEN_IFDESCR];
};
typedef MIB_IFROW* PMIB_IFROW;

struct MIB_IFTABLE {
    DWORD dwNumEntries;
    MIB_IFROW table[1];
};
typedef MIB_IFTABLE* PMIB_IFTABLE;

// One entry per adapter in the caller's buffer (the address lists chained inside it). 111 with the
// size needed in *size when the buffer is missing or too small, 232 when there is no adapter, 87
// without a size.
ZPLAT_API ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG size);
// The interface table (in index order when order is TRUE). 122 with the size needed in *size when
// the buffer is missing or too small, 87 without a size.
ZPLAT_API DWORD GetIfTable(PMIB_IFTABLE table, PULONG size, BOOL order);

// With both arguments null: waits for the next address or link change and returns 0. Otherwise
// queues a request that ends at the next change: returns ERROR_IO_PENDING (997), sets *handle (a
// handle of the notifier, not to be closed) and signals overlapped->hEvent when the change comes
// (Internal then holds 0). A request serves one change; each waiter asks again. 87 for a request
// without an event, another error when the system's notifications cannot be had.
ZPLAT_API DWORD NotifyAddrChange(PHANDLE handle, LPOVERLAPPED overlapped);
// Ends a pending request: its event is signalled and Internal holds STATUS_CANCELLED
// (0xC0000120). FALSE when the request is not pending.
ZPLAT_API BOOL CancelIPChangeNotify(LPOVERLAPPED notifyOverlapped);
