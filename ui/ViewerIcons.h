#pragma once
// The Viewer's pictures for its graphic ids: the tool-bar buttons (icon
// buttons 1000 + N, toggles 4000 + N and their pressed and dimmed
// variants), the tools palette's tool and paper buttons (21000 + N and
// variants), the job popup's states (5 to 13), the zoom popup's progress
// marks (3 and 4), the dialogs' file and colour buttons and the delete
// buttons of the data-set windows, and the push buttons' own pictures by
// role (kit::ButtonPictureId). Each is drawn as lines and shapes at the
// size asked for, so it stays crisp at every device pixel ratio; dimmed ids
// and the disabled mode are drawn in grey.

#include <QIcon>

namespace viewer {

// The picture of a graphic id; a null icon for an id with none.
QIcon ViewerIcon(int graphicId);

// Makes the pictures the toolkit's icons for their ids (kit::IconForId).
void RegisterViewerIcons();

}  // namespace viewer
