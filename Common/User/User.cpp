/*
 * Holds one user's name, password, host and port, logs in and out with them through CSync, and
 * turns passwords into scrambled hex text and back. The Login overloads store what they are given
 * and end in LoginStored, which makes the actual call. Logout and the destructor depend on the
 * stored name and on whether the last log-in succeeded.
 */
#include "Common/User/User.h"

#include <algorithm>

#include "Common/Errors/ErrorCodes.h"

namespace {

// The scrambling key. Passwords saved with one key are read back only with
// the same key.
constexpr std::string_view kKey =
    "9234788298587741464870964583105431515384505848662105811211500645"
    "336797598747107665130875279701947468647976065521259492566";
// TransformPassword cuts its text to the key's length, so a change to either length must be made
// to both.
static_assert(kKey.size() == CSecurity::kLongestSavedPassword);

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CSecurity::CSecurity() = default;

// Scrambling applies the key and then adds 33; the way back subtracts 33 first, and both wrap at
// 256. For 'a' (97) in first place, with key character '9' (57): 97 ^ 57 = 88, stored as 121;
// back, 121 - 33 = 88 and 88 ^ 57 = 97.
std::string CSecurity::TransformPassword(std::string_view text, bool scramble) {
  const size_t n = std::min(text.size(), kKey.size());
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    const auto k = static_cast<uint8_t>(kKey[i]);
    out[i] = static_cast<char>(scramble ? static_cast<uint8_t>((k ^ c) + 33)
                                        : static_cast<uint8_t>(static_cast<uint8_t>(c - 33) ^ k));
  }
  return out;
}

std::string CSecurity::ScrambleToHex(std::string_view password) {
  const std::string scrambled = TransformPassword(password, true);
  std::string hex;
  hex.reserve(scrambled.size() * 2);
  for (char c : scrambled) {
    const auto b = static_cast<uint8_t>(c);
    hex += kHexDigits[b >> 4];
    hex += kHexDigits[b & 15];
  }
  return hex;
}

// An odd length or a character that is not a hex digit gives an empty string, the same as empty
// input does.
std::string CSecurity::UnscrambleHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return {};
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return {};
    bytes += static_cast<char>(high << 4 | low);
  }
  return TransformPassword(bytes, false);
}

CUser::CUser(std::string user, std::string password, std::string host, std::string port)
    : user_(std::move(user)),
      password_(std::move(password)),
      host_(std::move(host)),
      port_(std::move(port)) {}

// Also runs after a failed log-in, which may have left the connection joined.
CUser::~CUser() {
  if (HasUserName()) Logout();
}

// The values are stored before the attempt, so they remain after a failure and LoginStored can try
// again with them.
int CUser::Login(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
  return LoginStored();
}

int CUser::Login(const std::string& user, const std::string& password, const std::string& host) {
  host_ = host;
  return Login(user, password);
}

int CUser::Login(const std::string& user, const std::string& password, const std::string& host,
                 const std::string& port) {
  port_ = port;
  return Login(user, password, host);
}

int CUser::LoginStored() {
  if (user_.empty()) return qoerr::kNoUserName;
  // Filled apart from login_, so a failed attempt leaves the earlier result and loggedIn_ as they
  // were.
  LoginResult result;
  const int err = CSync::Login({.user = user_,
                                .password = password_,
                                .host = host_,
                                .port = port_,
                                .clientVersion = kClientVersion},
                               result);
  if (err) return err;
  login_ = std::move(result);
  loggedIn_ = true;
  return 0;
}

int CUser::Logout() {
  // Cleared even when the call then returns kNoUserName.
  login_.serverName.clear();
  if (user_.empty()) return qoerr::kNoUserName;
  if (loggedIn_)
    CSync::Logout();
  else if (IsConnected())
    Disconnect();  // joined by a log-in that failed
  loggedIn_ = false;
  return 0;
}

// Leaves password_ alone: a later LoginStored sends the password stored before, until Login is
// given the new one.
int CUser::ChangePassword(const char* first, const char* second, int32_t& value,
                          std::string* refusal) {
  return CSync::ChangePassword(first, second, value, refusal);
}

// Not to be applied twice: 0 gives 3, but 3, like every value except 0 and 2, gives 0.
int32_t CUser::ProductTypeForViewer(int32_t productType) {
  switch (productType) {
    case 0:
      return 3;
    case 2:
      return 4;
    default:
      return 0;
  }
}
