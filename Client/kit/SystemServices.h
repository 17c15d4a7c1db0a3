#pragma once
// The desktop around the Client: opening an address or a file in the
// user's default program (xdg-open), the resources folder, and the notice
// that the system is about to sleep. One instance is current; tests install
// a RecordingSystemServices.

#include <functional>
#include <string>
#include <vector>

namespace ckit {

class SystemServices {
 public:
  virtual ~SystemServices();
  // Answers whether the desktop took the request.
  virtual bool OpenURL(const std::string& url);
  virtual bool OpenFile(const std::string& path);
  virtual std::string ResourcesFolder() const;

  // Who hears the sleep notice (one hook; empty removes it).
  void SetWillSleepHook(std::function<void()> hook) { willSleep_ = std::move(hook); }
  // Called by whatever learns that the system goes to sleep.
  void PostWillSleep();

  static SystemServices& Current();
  // Makes `services` current (null: the desktop's again).
  static void Install(SystemServices* services);

 private:
  std::function<void()> willSleep_;
};

class RecordingSystemServices : public SystemServices {
 public:
  bool OpenURL(const std::string& url) override;
  bool OpenFile(const std::string& path) override;
  std::string ResourcesFolder() const override;
  void SetResourcesFolder(std::string folder) { resources_ = std::move(folder); }

  std::vector<std::string> opened;  // "url:<address>" and "file:<path>", in order
  bool refuse = false;              // answers as a desktop with no program for them

 private:
  std::string resources_;
};

}  // namespace ckit
