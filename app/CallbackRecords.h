#pragma once
// The small records that the application core hands to its user-interface
// call-backs. Records that belong to a subsystem of their own (the command
// state, the zoom entries, the roam view's settings, the image information)
// are declared by their owners and only named here.

#include <cstdint>
#include <string>
#include <vector>

class CJobManager;
class CScanner;
class ScannerList;
struct SpectralDataSet;

// The paper readings: how many are stored and the two readings (XYZ as
// stored; CIELab as the call-back gets them, with their difference).
struct SPaperReading {
  int32_t count = 0;
  double values[6] = {};
  double difference = 0;
  const ScannerList* devices = nullptr;
};

// The about box: a title (null keeps the layout's) and four texts (null hides
// the text's pane).
struct SAboutTexts {
  const char* title = nullptr;
  const char* texts[4] = {};
};

// The folders of a hot-folder input as the input-folder call-back shows them.
struct SInputFolders {
  std::string input;
  std::string output;
};

// Filling the job popup: the list, the selected job and how highlighted jobs
// are drawn.
struct SJobPopupFill {
  CJobManager* jobs = nullptr;
  int32_t selected = -1;
  std::string font;
  bool firstHighlight = false;
  bool secondHighlight = false;
};

// The four values of a job that the job-state call-back gets before its icon
// is set.
struct SJobStateValues {
  int32_t job = -1;
  int32_t kind = 4;
  int32_t state = 3;
  int32_t pages = 0;
};

// The editors' state record: the shown flag and the enable flags and values
// of the editor's controls.
struct SEditorState {
  uint8_t shown = 0;
  uint8_t flags[13] = {};
};

// What the spectral editor shows.
struct SSpectralEditorView {
  SEditorState state;
  const SpectralDataSet* inks = nullptr;
  uint32_t packedColour = 0;
  const ScannerList* devices = nullptr;
  int32_t device = 0;
};

// What the light-source editor shows.
struct SLightSourceEditorView {
  SEditorState state;
  const SpectralDataSet* lightSource = nullptr;
  const ScannerList* devices = nullptr;
  int32_t device = 0;
  std::string note;  // why the light is not used, or empty
};

// What the roam pane is attached with besides the roam manager.
struct SRoamViewSettings {
  int32_t roamSpeed = 1;  // the status record's view mode, 1 to 3
  int32_t gridMode = 1;   // 1 none, 2 lines
  float gridSpacing = 0;
  int32_t lengthUnit = 0;   // the input's page unit
  int32_t rulingUnit = 0;   // the input's screen-frequency unit
  int32_t readoutMode = 5;  // the input's colour/density unit
};

// One level of the zoom popup.
struct SZoomEntry {
  bool available = false;
  bool inProgress = false;
  bool disabled = false;
  std::string text;
};
