#pragma once
// A foundation header that only the Viewer's folders may include.
