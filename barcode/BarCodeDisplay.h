#pragma once
// The panel that shows one decoded symbol in the tools palette.

class CBarCodeInformation;

class CBarCodeDisplay {
 public:
  virtual ~CBarCodeDisplay() = default;
  // Shows a result whose measurements are in the named length unit.
  virtual void Show(const CBarCodeInformation* result, const char* unitName) = 0;
  virtual void Clear() = 0;
  virtual void HidePanel() = 0;
  virtual void ShowPanel() = 0;
};
