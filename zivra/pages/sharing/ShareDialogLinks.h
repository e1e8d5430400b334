#pragma once
// The share-link list and the older share dialog open each other: the list's share button runs the
// older dialog for the same item, and the older dialog's share-link button runs the list. Neither
// library names the other; the program joins them once at start.
namespace Vessa {

void installShareDialogLinks();

}  // namespace Vessa
