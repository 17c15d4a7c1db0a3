/*
 * Keeps one program-wide map from layout name to builder and runs the builder on request;
 * registering a name again replaces its builder.
 */
#include "Client/kit/Layouts.h"

#include <map>

namespace ckit {
namespace {

// Built on first use, so Register may be called even from another file's static initialisers.
std::map<std::string, LayoutBuilder>& Builders() {
  static std::map<std::string, LayoutBuilder> builders;
  return builders;
}

}  // namespace

void LayoutRegistry::Register(const std::string& name, LayoutBuilder builder) {
  Builders()[name] = std::move(builder);
}

bool LayoutRegistry::Has(const std::string& name) {
  return Builders().count(name) != 0;
}

bool LayoutRegistry::Build(const std::string& name, QWidget* owner) {
  const auto found = Builders().find(name);
  if (found == Builders().end() || owner == nullptr || !found->second) return false;
  found->second(owner);
  return true;
}

std::vector<std::string> LayoutRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& [name, builder] : Builders()) names.push_back(name);
  return names;
}

}  // namespace ckit
