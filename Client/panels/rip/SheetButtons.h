#pragma once
// What the RIP panels' sheets share: the OK and Cancel buttons with their
// icons (the theme's when it can draw them, else the style's), and the way
// a sheet is put together around its named layout.

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "Client/kit/DefaultButton.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"

namespace rippanel {

// A row with Cancel and OK at its right end; OK is the default button.
inline QHBoxLayout* OkCancelRow(QWidget* owner, QPushButton** ok, QPushButton** cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  *cancel = new QPushButton(ckit::ThemedIcon("dialog-cancel", QStyle::SP_DialogCancelButton),
                            QObject::tr("Cancel"), owner);
  *ok = new QPushButton(ckit::ThemedIcon("dialog-ok", QStyle::SP_DialogOkButton), QObject::tr("OK"),
                        owner);
  (*ok)->setDefault(true);
  (*cancel)->setObjectName("cancelButton");
  (*ok)->setObjectName("okButton");
  row->addWidget(*cancel);
  row->addWidget(*ok);
  return row;
}

// Puts a sheet together: its layout (`Sheet::kLayoutName`, registered with
// `builder` on first use) built into a content widget above the OK and
// Cancel row, OK connected to `performOK` and Cancel to `performCancel`.
// Returns the content, where the sheet finds its controls.
template <class Sheet>
QWidget* BuildSheet(Sheet* sheet, const QString& title, ckit::LayoutBuilder builder) {
  sheet->setObjectName(Sheet::kLayoutName);
  sheet->setWindowTitle(title);
  if (!ckit::LayoutRegistry::Has(Sheet::kLayoutName))
    ckit::LayoutRegistry::Register(Sheet::kLayoutName, std::move(builder));
  auto* content = new QWidget(sheet);
  ckit::LayoutRegistry::Build(Sheet::kLayoutName, content);
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  auto* rows = new QVBoxLayout(sheet);
  rows->addWidget(content, 1);
  rows->addLayout(OkCancelRow(sheet, &ok, &cancel));
  ckit::MakeDefaultButton(ok);
  QObject::connect(ok, &QPushButton::clicked, sheet, &Sheet::performOK);
  QObject::connect(cancel, &QPushButton::clicked, sheet, &Sheet::performCancel);
  return content;
}

}  // namespace rippanel
