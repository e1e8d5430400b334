#pragma once
// The one place that makes transmitters, by the kind that a task's item calls for.
class ITransmit;
class TransTask;
class UserContext;

enum class TransmitterKind {
    RestUpload,         // a file to the server
    RestCreateFolder,   // a folder made on the server
    RestDownload,       // a file from the server
    LocalCreateFolder,  // a folder made on the disk
};

// The kind for an item of a group: uploads (types 1, 16, 32, 64) and downloads (type 2), files
// (fileType 1) and folders (any other); false for any other group type.
bool transmitterKindFor(int groupType, int fileType, TransmitterKind& kind);

// A new transmitter of the kind for the task, which owns it; null when it cannot be made.
ITransmit* createTransmitter(TransmitterKind kind, UserContext* context, TransTask* task);
