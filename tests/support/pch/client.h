// The Client's window tests (tests/client_*): Qt Test and the headers most of
// them include, compiled once for all of them (see "Build conventions" in
// docs/ARCHITECTURE.md). Every test file still includes what it uses.
#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "tests/support/ClientQtTestMain.h"
#include "ui/kit/pch/qttest.h"
