// A stand-in for the instrument library, for tests: the eight entry points
// the Viewer binds by name, answering from a script that the test sets
// through the FakeInstrument_ functions (found in the same library by name).
//
// Built twice: once whole, once without I1_GetTriStimulus, to show how a
// library that lacks an entry point is refused.

#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace {

struct State {
  int connected = 0;  // I1_IsConnected's answer; 2 = no instrument
  std::string deviceType = "EyeOne";
  std::string mode = "SingleReflectance";
  std::string lastError;
  float spectrum[36] = {};
  std::deque<int> keys;                 // I1_KeyPressed answers; 4 (not pressed) when empty
  std::map<std::string, int> failures;  // function -> code of its next call
  std::map<std::string, int> calls;
};

State& S() {
  static State state;
  return state;
}

// Counts the call and answers a scripted failure once.
int Call(const char* function) {
  State& s = S();
  ++s.calls[function];
  auto it = s.failures.find(function);
  if (it == s.failures.end()) return 0;
  int code = it->second;
  s.failures.erase(it);
  s.lastError = std::string(function) + " failed";
  return code;
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int I1_IsConnected() {
  Call("I1_IsConnected");
  return S().connected;
}

EXPORT int I1_KeyPressed() {
  Call("I1_KeyPressed");
  State& s = S();
  if (s.keys.empty()) return 4;
  int key = s.keys.front();
  s.keys.pop_front();
  return key;
}

EXPORT int I1_Calibrate() {
  return Call("I1_Calibrate");
}
EXPORT int I1_TriggerMeasurement() {
  return Call("I1_TriggerMeasurement");
}

EXPORT int I1_GetSpectrum(float* spectrum, int index) {
  int code = Call("I1_GetSpectrum");
  if (code == 0 && index == 0) std::memcpy(spectrum, S().spectrum, sizeof S().spectrum);
  return code;
}

#ifndef FAKE_INSTRUMENT_WITHOUT_TRISTIMULUS
EXPORT int I1_GetTriStimulus(float* triStimulus, int) {
  triStimulus[0] = triStimulus[1] = triStimulus[2] = 0.0f;
  return Call("I1_GetTriStimulus");
}
#endif

EXPORT int I1_SetOption(const char* key, const char* value) {
  int code = Call("I1_SetOption");
  if (code == 0 && std::strcmp(key, "MeasurementMode") == 0) S().mode = value;
  return code;
}

EXPORT const char* I1_GetOption(const char* key) {
  Call("I1_GetOption");
  State& s = S();
  if (std::strcmp(key, "DeviceType") == 0) return s.deviceType.c_str();
  if (std::strcmp(key, "MeasurementMode") == 0) return s.mode.c_str();
  if (std::strcmp(key, "LastError") == 0) return s.lastError.c_str();
  return "";
}

// ---- The script ----

EXPORT void FakeInstrument_Reset() {
  S() = State();
}
EXPORT void FakeInstrument_SetConnected(int code) {
  S().connected = code;
}
EXPORT void FakeInstrument_SetDeviceType(const char* type) {
  S().deviceType = type;
}
EXPORT void FakeInstrument_SetSpectrum(const float* values) {
  std::memcpy(S().spectrum, values, sizeof S().spectrum);
}
EXPORT void FakeInstrument_QueueKey(int code) {
  S().keys.push_back(code);
}
EXPORT void FakeInstrument_FailNext(const char* function, int code) {
  S().failures[function] = code;
}
EXPORT int FakeInstrument_Calls(const char* function) {
  return S().calls[function];
}
