#pragma once
// The page tables on the toolkit: the outline page list (class id 'LPGL'),
// the separations table ('SEPS') and the page icon table ('IPGL'). Each is a
// toolkit table that owns its logic (views/OutlinePageList.h,
// views/SepsTable.h, views/IconPageTable.h), draws the rows the logic
// describes, hands it clicks, keys and drops, and sends its commands up the
// commander chain: 32504 and 32518 with an SPageTableClick, 32524 with the
// row's job, page and separation indexes, the others without a parameter.

#include <QPoint>
#include <functional>
#include <string>

#include "ui/kit/Table.h"
#include "views/IconPageTable.h"
#include "views/OutlinePageList.h"
#include "views/PageTables.h"
#include "views/SepsTable.h"

class CBitmap;

namespace pagetables {

inline constexpr kit::FourCharCode kOutlineListClass = kit::FourChar("LPGL");
inline constexpr kit::FourCharCode kSeparationsTableClass = kit::FourChar("SEPS");
inline constexpr kit::FourCharCode kIconTableClass = kit::FourChar("IPGL");

// The drag flavours of the outline list's and the separations table's rows.
inline constexpr const char* kPageListFlavour = "application/x-viewer-pagl";
inline constexpr const char* kSeparationFlavour = "application/x-viewer-sepl";

// Draws a status icon (or, with fill, paints its region) into a box.
void DrawStatusIcon(QPainter& painter, int32_t iconId, const QRect& box);
void PaintIconRegion(QPainter& painter, int32_t iconId, const QRect& box, const QColor& colour);

class CPageTableWidget : public kit::TableView, public tables::IPageTablePane {
 public:
  CPageTableWidget(QWidget* parent, kit::PaneIDT id);

  // IPageTablePane
  void RowsChanged() override;
  void RevealCell(const tables::TableCell& cell) override;
  void ShowPane(bool shown) override { setVisible(shown); }

  // The viewport point of the last mouse-down (for the menus).
  QPoint LastClickPoint() const { return lastClick_; }
  // The insertion line's top in viewport coordinates; -1 when none.
  int InsertionLineTop() const;

 protected:
  virtual tables::CTableSelector& Selector() = 0;
  virtual int LogicRows() const = 0;
  virtual int LogicCols() const = 0;
  virtual tables::PageListCell LogicClick(const tables::TableClick& click, QPoint imagePoint) = 0;
  virtual bool LogicKey(uint8_t charCode, bool extend) = 0;
  virtual std::string LogicHelpTag(const tables::TableCell& cell) const = 0;
  virtual tables::HelpTagState& LogicHelpTagState() = 0;
  virtual void DrawCell(QPainter& painter, const tables::TableCell& cell, const QRect& frame,
                        bool selected) = 0;
  // Drops (nothing without a flavour).
  virtual const char* DragFlavour() const { return nullptr; }
  virtual int LogicDropRow(int /*imageY*/) const { return -1; }
  virtual void SetLogicInsertionRow(int /*row*/) {}
  virtual int LogicInsertionRow() const { return -1; }
  virtual int LogicInsertionLineY() const { return -1; }
  virtual void LogicDrop(const tables::PageListCell& /*item*/) {}

  // Sends a command of the logic up the chain.
  void Send(int32_t command, const tables::PageListMessage* message);
  bool IsActiveTable() const;
  // The table's image (scrolled) position of a viewport point.
  QPoint ImagePoint(QPoint viewportPoint) const;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  // Called by subclasses once their logic exists.
  void Connect();

 private:
  void Press(QMouseEvent* event, int clickCount);
  bool Accepts(const QMimeData* data) const;

  QPoint lastClick_;
  QPoint pressPoint_;
  tables::PageListCell dragCell_;
  // While a menu of a row is up, only that row shows selected.
  int soleHighlightRow_ = 0;
};

// What every table hands its logic alone: the selector, the size, the keys
// and the help tags' state.
template <class L>
class CLogicTableView : public CPageTableWidget {
 public:
  L& Logic() { return logic_; }

 protected:
  CLogicTableView(QWidget* parent, kit::PaneIDT id, int rowHeight) : CPageTableWidget(parent, id) {
    SetRowHeight(rowHeight);
    logic_.SetPane(this);
    logic_.SetCommandSink([this](int32_t command, const tables::PageListMessage* message) {
      Send(command, message);
    });
  }
  tables::CTableSelector& Selector() override { return logic_.Selector(); }
  int LogicRows() const override { return logic_.CountRows(); }
  int LogicCols() const override { return logic_.CountCols(); }
  bool LogicKey(uint8_t charCode, bool extend) override {
    return logic_.HandleKeyPress(charCode, extend);
  }
  tables::HelpTagState& LogicHelpTagState() override { return logic_.HelpTag(); }

  L logic_;
};

// A table of rows that takes dropped rows at its drop line.
template <class L>
class CRowDropTableView : public CLogicTableView<L> {
 protected:
  using CLogicTableView<L>::CLogicTableView;
  using CLogicTableView<L>::logic_;
  std::string LogicHelpTag(const tables::TableCell& cell) const override {
    return logic_.HelpTagText(cell.row);
  }
  int LogicDropRow(int imageY) const override { return logic_.DropRowAt(imageY); }
  void SetLogicInsertionRow(int row) override { logic_.SetInsertionRow(row); }
  int LogicInsertionRow() const override { return logic_.InsertionRow(); }
  int LogicInsertionLineY() const override {
    return logic_.InsertionRow() < 0 ? -1 : logic_.InsertionLineY();
  }
  void LogicDrop(const tables::PageListCell& item) override { logic_.ReceiveDragItem(item); }
};

class CListPageListView : public CRowDropTableView<tables::CListPageListTable> {
 public:
  CListPageListView(QWidget* parent, kit::PaneIDT id);

 protected:
  tables::PageListCell LogicClick(const tables::TableClick& click, QPoint imagePoint) override;
  void DrawCell(QPainter& painter, const tables::TableCell& cell, const QRect& frame,
                bool selected) override;
  const char* DragFlavour() const override { return kPageListFlavour; }
};

class CSepsTableView : public CRowDropTableView<tables::CSepsView> {
 public:
  CSepsTableView(QWidget* parent, kit::PaneIDT id);

 protected:
  tables::PageListCell LogicClick(const tables::TableClick& click, QPoint imagePoint) override;
  void DrawCell(QPainter& painter, const tables::TableCell& cell, const QRect& frame,
                bool selected) override;
  const char* DragFlavour() const override { return kSeparationFlavour; }
};

// The thumbnail of a page (null for none), owned by whoever answers.
using ThumbnailSource = std::function<const CBitmap*(int32_t job, int32_t page)>;

class CIconPageListView : public CLogicTableView<tables::CIconPageListTable> {
 public:
  static constexpr QRgb kThumbnailGround = 0xFFE0E0E0;  // grey 0xE000

  CIconPageListView(QWidget* parent, kit::PaneIDT id);
  void SetThumbnailSource(ThumbnailSource source) { thumbnails_ = std::move(source); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  tables::PageListCell LogicClick(const tables::TableClick& click, QPoint imagePoint) override;
  std::string LogicHelpTag(const tables::TableCell& cell) const override {
    return logic_.HelpTagText(cell);
  }
  void DrawCell(QPainter& painter, const tables::TableCell& cell, const QRect& frame,
                bool selected) override;

 private:
  ThumbnailSource thumbnails_;
};

// Registers the three classes with the toolkit's registrar.
void RegisterPageTableClasses();

}  // namespace pagetables
