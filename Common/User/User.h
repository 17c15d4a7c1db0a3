#pragma once
// CUser: the client's logged-in connection to the server. It is a channel of
// its own (log-in, log-out and change-password requests) and keeps what the
// log-in reply says about the user and the server; CSecurity gives the
// rights tests and the reversible scrambling of the password the client
// saves in its preferences.
//
// The scrambled form may hold any byte, zero included, so the transform
// works on byte strings with their length and the saved form is hex text.

#include <cstdint>
#include <string>
#include <string_view>

#include "Common/Sync/Sync.h"

enum class UserRight : uint32_t {
  kDeleteJobs = 1u << 0,
  kReleaseJobs = 1u << 1,
  kCreateUsers = 1u << 2,
  kEditJobs = 1u << 3,
  kCreateWorkflows = 1u << 4,
  kModifyAndDeleteWorkflows = 1u << 5,
};

class CSecurity {
 public:
  CSecurity();
  virtual ~CSecurity() = default;

  static bool HasRight(uint32_t rights, UserRight right) {
    return (rights & static_cast<uint32_t>(right)) != 0;
  }
  // The longest password the saved form keeps whole: the key's length.
  static constexpr size_t kLongestSavedPassword = 121;
  // Scrambles or unscrambles byte by byte against the key; the result is as
  // long as the shorter of the text and the 121-byte key.
  static std::string TransformPassword(std::string_view text, bool scramble);
  // The saved form of a password: its scrambled bytes as hex text; back to
  // the password (empty for text that is not such hex).
  static std::string ScrambleToHex(std::string_view password);
  static std::string UnscrambleHex(std::string_view hex);
};

class CUser : public CSync, public CSecurity {
 public:
  static constexpr int32_t kClientVersion = 2500;

  CUser() = default;
  // The user of another session than the process's.
  explicit CUser(std::shared_ptr<CSession> session) : CSync(std::move(session)) {}
  CUser(std::string user, std::string password, std::string host = {}, std::string port = {});
  // Logs out first.
  ~CUser();

  // Store the texts given, keeping the stored host and port that are not
  // given, then log in with the stored ones.
  int Login(const std::string& user, const std::string& password);
  int Login(const std::string& user, const std::string& password, const std::string& host);
  int Login(const std::string& user, const std::string& password, const std::string& host,
            const std::string& port);
  // Logs in with the stored name, password, host and port: -20000 without a
  // name; a failure leaves the logged-in flag as it was.
  int LoginStored();
  // -20000 without a name; otherwise 0. Disconnects and clears the server
  // name.
  int Logout();
  // The server's result value lands in `value` on success; a reply cut
  // short is refused (-20007) with the words in `refusal`.
  int ChangePassword(const char* first, const char* second, int32_t& value,
                     std::string* refusal = nullptr);

  const std::string& UserName() const { return user_; }
  const std::string& Password() const { return password_; }
  const std::string& Host() const { return host_; }
  const std::string& Port() const { return port_; }
  void SetUserName(std::string v) { user_ = std::move(v); }
  void SetPassword(std::string v) { password_ = std::move(v); }
  void SetHost(std::string v) { host_ = std::move(v); }
  void SetPort(std::string v) { port_ = std::move(v); }
  const std::string& FirstServerText() const { return login_.firstServerText; }
  void SetFirstServerText(std::string v) { login_.firstServerText = std::move(v); }
  const std::string& ServerName() const { return login_.serverName; }
  int32_t JobCount() const { return login_.jobCount; }
  int32_t WebPort() const { return login_.webPort; }
  int32_t ThirdLoginWord() const { return login_.thirdWord; }
  int32_t ProductType() const { return login_.productType; }
  uint32_t Rights() const { return login_.rights; }
  bool HasUserName() const { return !user_.empty(); }
  bool IsLoggedIn() const { return loggedIn_; }

  bool CanDeleteJobs() const { return HasRight(login_.rights, UserRight::kDeleteJobs); }
  bool CanReleaseJobs() const { return HasRight(login_.rights, UserRight::kReleaseJobs); }
  bool CanCreateUsers() const { return HasRight(login_.rights, UserRight::kCreateUsers); }
  bool CanEditJobs() const { return HasRight(login_.rights, UserRight::kEditJobs); }
  bool CanCreateWorkflows() const { return HasRight(login_.rights, UserRight::kCreateWorkflows); }
  bool CanModifyAndDeleteWorkflows() const {
    return HasRight(login_.rights, UserRight::kModifyAndDeleteWorkflows);
  }
  bool CanUseSwatchSheet() const { return (login_.options & 1) != 0; }

  // The product type as the job-file viewer takes it: 0 gives 3, 2 gives 4,
  // anything else 0.
  static int32_t ProductTypeForViewer(int32_t productType);

  // The saved form of a password (hex of its scrambled bytes), and back.
  static std::string SetSavedPassword(std::string_view password) { return ScrambleToHex(password); }
  static std::string GetSavedPassword(std::string_view saved) { return UnscrambleHex(saved); }

 private:
  std::string user_, password_, host_, port_;
  LoginResult login_;
  bool loggedIn_ = false;
};
