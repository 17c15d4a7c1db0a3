#pragma once
// The OK and Cancel buttons of the RIP panels' sheets, with their icons.

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QStyle>

namespace rippanel {

inline QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

// A row with Cancel and OK at its right end; OK is the default button.
inline QHBoxLayout* OkCancelRow(QWidget* owner, QPushButton** ok, QPushButton** cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  *cancel = new QPushButton(ThemeIcon("dialog-cancel", QStyle::SP_DialogCancelButton),
                            QObject::tr("Cancel"), owner);
  *ok =
      new QPushButton(ThemeIcon("dialog-ok", QStyle::SP_DialogOkButton), QObject::tr("OK"), owner);
  (*ok)->setDefault(true);
  (*cancel)->setObjectName("cancelButton");
  (*ok)->setObjectName("okButton");
  row->addWidget(*cancel);
  row->addWidget(*ok);
  return row;
}

}  // namespace rippanel
