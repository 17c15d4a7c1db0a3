#pragma once
// The Client's pictures, drawn from a table: a page in its separation's
// colour for files, a device silhouette for outputs, a step symbol for the
// workflow view, small round marks for states, logs and badges. One style:
// flat fills, a dark outline, one bold glyph.

#include <QImage>
#include <cstdint>

namespace artwork {

// The picture of an image id at a device pixel ratio (1 or 2); a null image
// for an id without a file of its own.
QImage Draw(int32_t imageId, int ratio);
// Its size in points.
int SizeOf(int32_t imageId);

}  // namespace artwork
