/*
 * Builds the callback for the Open command, which makes a new viewer opener over the API's jobs
 * database on each call.
 */
#include "Client/windows/logic/MainWindowOpener.h"

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/viewer/SelectionOpener.h"
#include "Common/Jobs/JobsDBBatch.h"

namespace {

// The product type the Client announces to the Viewer.
constexpr int32_t kClientProductType = 3;

}  // namespace

JobCommands::Opener MainWindowFileOpener(DIZEzuAPI& api,
                                         std::function<bool(const std::string& url)> openURL) {
  // `api` is captured by reference and must outlive the opener; its implementation is fetched at
  // call time, and without one or its database the result is 0.
  return [&api, openURL = std::move(openURL)](uint32_t type, const std::vector<const Job*>& jobs) {
    DIZEzuAPI_impl* impl = api.impl();
    if (!impl || !impl->jobs) return 0;
    return ViewerSelectionOpener(impl->jobs.get(), kClientProductType, openURL)(type, jobs);
  };
}
