/*
 * Chooses the transmitter kind from the direction of the group type and from whether the item is a
 * file.
 */
#include "common/transfer/TransmitterFactory.h"

#include "common/transfer_tables/TransRecords.h"

bool transmitterKindFor(int groupType, int fileType, TransmitterKind& kind) {
    const bool file = fileType == 1;
    switch (groupType) {
        case TTT_UPLOAD:
        case TTT_OUTLOOK_UPLOAD:
        case TTT_OFFICE_UPLOAD:
        case TTT_BACKUP_UPLOAD:
            kind = file ? TransmitterKind::RestUpload : TransmitterKind::RestCreateFolder;
            return true;
        case TTT_DOWNLOAD:
            kind = file ? TransmitterKind::RestDownload : TransmitterKind::LocalCreateFolder;
            return true;
        default:
            // kind is left unwritten here, so callers must test the result before using it.
            return false;
    }
}
