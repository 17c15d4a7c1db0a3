#pragma once
// The tools palette's logic: the readouts of the roam pane's measuring tools
// (line length and angle, rectangle size, screen ruling and angle, the
// automatic screen table, colour, per-separation values and bar codes).
// CToolsBase converts units, formats the numbers, keeps the two measuring
// rows of the line tools and skips redraws of unchanged results; the view
// that derives from it shows what it is handed (views/qt/ToolsView.h).
//
// Lines are in roam-pane image pixels, whose y grows downwards, so a
// positive angle turns counter-clockwise on the screen.

#include <array>
#include <cstdint>
#include <string>

#include "barcode/BarCodeReader.h"
#include "roam/Measurements.h"
#include "views/RoamTypes.h"

// How SetMeasureLine updates the two rows and which rows the view writes.
enum class MeasureLineUpdate : int32_t {
  kReset = 0,       // first row live, the line into both rows
  kBegin = 1,       // as kReset while the first row is live, else the live row
  kTrack = 2,       // every live row; shown only while the palette is shown
  kBoth = 3,        // both rows take the line
  kShowFirst = 4,   // no change; the first row is shown again
  kShowSecond = 5,  // no change; the second row is shown again
};

// Readout modes of colours and values.
inline constexpr int32_t kReadoutPercent = 5;
inline constexpr int32_t kReadoutByte = 6;  // values 0 to 255

struct MeasureLine {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  bool operator==(const MeasureLine&) const = default;
};

// Which of the two rows a display operation writes.
struct MeasureRows {
  bool first = false;
  bool second = false;
  bool operator==(const MeasureRows&) const = default;
};

// Pixels per unit of a length or ruling unit at a resolution in pixels per
// inch, with the unit's names (untranslated; empty for none).
struct UnitScale {
  double x = 1;
  double y = 1;
  const char* lengthName = "";
  const char* rulingName = "";
};
UnitScale ScaleOfUnit(int32_t unit, double xResolution, double yResolution);

class CToolsBase {
 public:
  CToolsBase();
  virtual ~CToolsBase();
  CToolsBase(const CToolsBase&) = delete;
  CToolsBase& operator=(const CToolsBase&) = delete;

  // ---- From the roam pane and the core ----
  // Stored without a redraw.
  void SetUnits(LengthUnit lengthUnit, int32_t rulingUnit, int32_t readoutMode);
  // Pixels per inch of the roam pane's image at the current zoom (the
  // magnification included) and the magnification. A resolution or a
  // magnification not above 0 counts as 72 dpi and 1.
  void SetResolution(double x, double y, double magnification);
  // Tools 15 (length and angle), 16 (width and height), 17 (ruling and angle).
  void SetMeasureLine(const MeasureLine& line, RoamToolCode tool, MeasureLineUpdate kind);
  // Tool 18: rulings arrive in lines per inch and are converted in place.
  void ShowScreenResults(ScreenReadings& readings, bool force);
  // Tool 19: percentages 0 to 100, rounded in place for the readout mode.
  void ShowColorResult(ColorReading& values, bool force);
  // Tool 20: percentages, rounded in place for the readout mode.
  void ShowDensityResult(DensityReadings& readings, bool force);
  // Tool 21: the reader with the length unit and the pixels per unit set.
  CBarCodeReader& GetBarCodeReader();
  void ShowBarCodeResult(bool clear);

  // ---- From the palette's own controls ----
  void SelectLiveRow(bool first);
  void SetLengthUnit(int32_t unit);

  // The rows a display operation of this kind writes. Rulings show the row
  // of the live radio for kinds 4 and 5, lengths and sizes that row.
  MeasureRows RowsFor(MeasureLineUpdate kind, bool ruling) const;

  bool IsFirstRowLive() const { return firstLive_; }
  bool IsSecondRowLive() const { return secondLive_; }
  const MeasureLine& FirstRowLine() const { return firstLine_; }
  const MeasureLine& SecondRowLine() const { return secondLine_; }
  int32_t GetLengthUnit() const { return lengthUnit_; }
  int32_t GetRulingUnit() const { return rulingUnit_; }
  int32_t GetReadoutMode() const { return readoutMode_; }

 protected:
  // ---- Implemented by the view ----
  // The palette is really shown (not merely latent) and active.
  virtual bool IsVisible() = 0;
  virtual bool IsActive() = 0;
  virtual void ShowDistance(const std::string& distance, const std::string& angle,
                            const std::string& unit, MeasureLineUpdate kind, int32_t unitIndex) = 0;
  virtual void ShowSize(const std::string& width, const std::string& height,
                        const std::string& unit, MeasureLineUpdate kind, int32_t unitIndex) = 0;
  virtual void ShowRuling(const std::string& ruling, const std::string& angle,
                          const std::string& unit, MeasureLineUpdate kind) = 0;
  virtual void ShowScreenAnalysis(const ScreenReadings& readings, const std::string& unit) = 0;
  // Values as the readout mode gives them, the swatch as bytes.
  virtual void ShowColor(const ColorReading& values, const std::array<uint8_t, 3>& swatch,
                         const std::string& unit, bool byteMode) = 0;
  virtual void ShowDensity(const DensityReadings& readings, const std::string& unit,
                           bool byteMode) = 0;
  virtual void ShowBarCodes(bool clear) = 0;

  CBarCodeReader& Reader() { return reader_; }

 private:
  // Names are kept as copies: the page that lent them may be gone.
  struct RememberedSlot {
    bool named = false;
    std::string name;
    float first = 0;   // ruling or value
    float second = 0;  // angle
  };
  using RememberedSlots = std::array<RememberedSlot, kMaxReadings>;
  template <class Slots, class Same>
  bool SameAsShown(const Slots& readings, const RememberedSlots& shown, int32_t count,
                   int32_t shownCount, Same same) const;

  CBarCodeReader reader_;
  RoamToolCode tool_ = RoamToolCode::kObjectLine;
  bool firstLive_ = true;
  MeasureLine firstLine_;
  bool secondLive_ = false;
  MeasureLine secondLine_;
  int32_t screenSlotsShown_ = 0;
  RememberedSlots screenShown_{};
  ColorReading colorShown_{255, 255, 255};
  int32_t densitySlotsShown_ = 0;
  RememberedSlots densityShown_{};
  int32_t lengthUnit_ = 0;
  int32_t rulingUnit_ = 0;
  int32_t readoutMode_ = kReadoutPercent;
  double magnification_ = 1.0;
  double xResolution_ = 72.0;
  double yResolution_ = 72.0;
};
