#pragma once
// The names of the server's workflows, as the steps that name a workflow
// show them. The workflow database registers itself here, so that steps
// can ask without knowing the database.

#include <cstdint>
#include <optional>
#include <string>

class CWorkflowDirectory {
 public:
  // Empty when no workflow has the id.
  virtual std::string NameOfWorkflow(int32_t id) const = 0;
  // Without regard to case.
  virtual bool HasWorkflowNamed(const std::string& name) const = 0;
  // The number of the workflow of that name (without regard to case).
  virtual std::optional<int32_t> IdOfWorkflowNamed(const std::string& name) const = 0;

  // Null when none is registered.
  static CWorkflowDirectory* Registered();
  static void Register(CWorkflowDirectory* directory);

 protected:
  ~CWorkflowDirectory() = default;
};
