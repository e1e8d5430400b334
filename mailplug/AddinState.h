#pragma once
// What the add-in keeps for the whole process, on the mail program's thread.
namespace VessaMailplug {

// The mail program's user-interface language, read when the add-in connects (0 until then, and
// again whenever an add-in object is made). It chooses the ribbon's and the message boxes' texts
// and the upload window's skin folder.
extern int outlookLanguageId;

}  // namespace VessaMailplug
