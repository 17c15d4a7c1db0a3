/*
 * Builds the about box from a registered layout and fills it with texts the caller hands over.
 * RegisterAboutBoxLayout has to run before a dialog is constructed, because the constructor looks
 * up both the panes and the title under about::kLayout; SetTexts then works on the panes built
 * there.
 */
#include "ui/AboutBox.h"

#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;

PaneSpec Text(kit::PaneIDT id, QRect frame, const char* text, uint32_t flags = 0) {
  return {.classId = cls::kStaticText, .id = id, .frame = frame, .text = text, .flags = flags};
}

kit::Layout AboutBox() {
  kit::Layout layout;
  layout.layoutId = about::kLayout;
  layout.title = "About Viewer";
  layout.size = QSize(380, 230);
  layout.panes = {Text(1, QRect(24, 14, 332, 24), "Viewer", kit::paneflag::kBold),
                  Text(about::kVersionPane, QRect(24, 36, 332, 18), about::kVersionText),
                  Text(6, QRect(24, 56, 332, 20), ""),
                  Text(7, QRect(24, 80, 332, 20), ""),
                  Text(8, QRect(24, 104, 332, 36), ""),
                  Text(about::kCaption, QRect(24, 148, 90, 20), "Registered to:"),
                  Text(5, QRect(118, 148, 238, 20), ""),
                  {.classId = cls::kPushButton,
                   .id = 2,
                   .frame = QRect(276, 186, 80, 26),
                   .text = "OK",
                   .message = kit::kMsgOK}};
  layout.listenTo = {2};
  return layout;
}

}  // namespace

void RegisterAboutBoxLayout() {
  kit::Registrar::RegisterLayout(about::kLayout, AboutBox);
}

CAboutVeltraneDialog::CAboutVeltraneDialog(QWidget* parent)
    : kit::Dialog(about::kLayout, "", parent) {
  kit::BuildLayout(about::kLayout, this, this);
  setWindowTitle(QString::fromStdString(kit::Registrar::GetLayout(about::kLayout).title));
  // Button 2 is the only button, so it serves as both the default and the cancel button.
  SetDefaultButton(2);
  SetCancelButton(2);
  for (kit::PaneIDT id : about::kTextPanes) FindPaneAs<kit::StaticText>(id).setWordWrap(true);
}

void CAboutVeltraneDialog::SetTexts(const char* title, const char* const texts[4]) {
  if (title != nullptr) setWindowTitle(QString::fromUtf8(title));
  for (int i = 0; i < 4; ++i) {
    // The index goes through kTextPanes, so texts[0] to texts[2] land in panes 6 to 8 and texts[3]
    // in pane 5, beside the caption.
    auto& pane = FindPaneAs<kit::StaticText>(about::kTextPanes[i], kit::kErrAssert);
    if (texts[i] != nullptr)
      pane.SetText(texts[i]);
    else
      pane.hide();
  }
  // Without the fourth text, "Registered to:" would stand alone.
  if (texts[3] == nullptr) FindPane(about::kCaption, kit::kErrAssert).Widget()->hide();
}

}  // namespace viewer
